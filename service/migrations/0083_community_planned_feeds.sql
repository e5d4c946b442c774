-- Feed pages and unread counts without planning a new statement on every call, and state tabs
-- that read one page of marks instead of every mark of the tab.
--   * The page and count statements were built as text and run with EXECUTE, so each call parsed
--     and planned a statement of some fifty parts (longer than running it). Each kind now has its
--     own functions with the statements written in, so a database session plans each of them once
--     and keeps the plan; they are planned for any caller and arguments (the caller, tab, page and
--     characters are parameters, the request's game is read when it runs), so one plan serves all.
--   * A state tab (later, seen, adopted) built every item the caller has in that state and sorted
--     them to hand out one page. A mark now also keeps its item's creation time, and the tab walks
--     the caller's marks of that state newest first, stopping after the page.
-- What the pages get stays the same: the same rows in the same order and the same counts.

-- ---------------------------------------------------------------- marks in the pages' order
ALTER TABLE toravel_admin.feed_state_marks ADD COLUMN IF NOT EXISTS created_at timestamptz;
CREATE INDEX IF NOT EXISTS feed_state_marks_tab
  ON toravel_admin.feed_state_marks (user_id, kind, game_id, state, created_at DESC, note_id);

CREATE OR REPLACE FUNCTION toravel_admin.refresh_mark(p_uid uuid, p_note text) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
  st text;
  gone record;
  it record;
  k text;
  owner uuid;
BEGIN
  IF p_uid IS NULL OR p_note IS NULL THEN
    RETURN;
  END IF;
  PERFORM pg_advisory_xact_lock(81, hashtext(p_uid::text || ' ' || p_note) & 1023);
  DELETE FROM toravel_admin.feed_state_marks m WHERE m.user_id = p_uid AND m.note_id = p_note
    RETURNING m.kind, m.game_id, m.char_id, m.your_char_id, m.state INTO gone;
  IF FOUND THEN
    UPDATE toravel_admin.feed_state_counts c SET n = c.n - 1
     WHERE c.user_id = p_uid AND c.kind = gone.kind AND c.game_id = gone.game_id AND c.char_id IS NOT DISTINCT FROM gone.char_id
       AND c.your_char_id IS NOT DISTINCT FROM gone.your_char_id AND c.state = gone.state;
    DELETE FROM toravel_admin.feed_state_counts c
     WHERE c.user_id = p_uid AND c.kind = gone.kind AND c.game_id = gone.game_id AND c.char_id IS NOT DISTINCT FROM gone.char_id
       AND c.your_char_id IS NOT DISTINCT FROM gone.your_char_id AND c.state = gone.state AND c.n <= 0;
  END IF;
  IF EXISTS (SELECT 1 FROM public.contrib_note_adoptions a WHERE a.adopter_uid = p_uid AND a.note_id = p_note) THEN
    st := 'adopted';
  ELSE
    SELECT CASE WHEN s.later THEN 'later' WHEN s.seen_at IS NOT NULL THEN 'seen' END INTO st
      FROM public.note_user_state s WHERE s.user_id = p_uid AND s.note_id = p_note;
  END IF;
  IF st IS NULL THEN
    RETURN;
  END IF;
  SELECT * INTO it FROM toravel_admin.item_row(p_note) LIMIT 1;
  IF NOT FOUND THEN
    RETURN;
  END IF;
  k := toravel_admin.counted_kind(it.tbl, it.r);
  owner := (it.r ->> 'user_id')::uuid;
  IF k IS NULL OR owner IS NOT DISTINCT FROM p_uid
     OR NOT EXISTS (SELECT 1 FROM public.community_prefs sp WHERE sp.user_id = owner AND sp.share_notes)
     OR EXISTS (SELECT 1 FROM public.community_blocked_notes b WHERE b.note_id = p_note) THEN
    RETURN;
  END IF;
  INSERT INTO toravel_admin.feed_state_marks (user_id, note_id, kind, game_id, char_id, your_char_id, state, created_at)
  VALUES (p_uid, p_note, k, coalesce(it.r ->> 'game_id', ''), it.r ->> 'char_id', toravel_admin.counted_char2(it.tbl, it.r), st,
          (it.r ->> 'created_at')::timestamptz);
  INSERT INTO toravel_admin.feed_state_counts AS c (user_id, kind, game_id, char_id, your_char_id, state, n)
  VALUES (p_uid, k, coalesce(it.r ->> 'game_id', ''), it.r ->> 'char_id', toravel_admin.counted_char2(it.tbl, it.r), st, 1)
  ON CONFLICT ON CONSTRAINT feed_state_counts_key DO UPDATE SET n = c.n + 1;
END
$$;

-- An item's marks are worked out again also when its creation time changes (the tab's order).
CREATE OR REPLACE FUNCTION toravel_admin.mark_item_change() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  o jsonb := CASE WHEN TG_OP <> 'INSERT' THEN to_jsonb(OLD) END;
  n jsonb := CASE WHEN TG_OP <> 'DELETE' THEN to_jsonb(NEW) END;
  key text := CASE WHEN TG_TABLE_NAME = 'community_blocked_notes' THEN 'note_id' ELSE 'id' END;
BEGIN
  IF TG_OP = 'UPDATE' AND key = 'id' AND toravel_admin.same_counted(TG_TABLE_NAME, o, n)
     AND (o ->> 'created_at')::timestamptz IS NOT DISTINCT FROM (n ->> 'created_at')::timestamptz THEN
    RETURN NULL;
  END IF;
  IF o IS NOT NULL THEN
    PERFORM toravel_admin.refresh_marks_of(o ->> key);
  END IF;
  IF n IS NOT NULL AND o ->> key IS DISTINCT FROM n ->> key THEN
    PERFORM toravel_admin.refresh_marks_of(n ->> key);
  END IF;
  RETURN NULL;
END
$$;

SELECT toravel_admin.recount_marks();

-- ---------------------------------------------------------------- the statements
-- The candidates of a page of one kind for a tab ('unread', a state tab, 'mine') and sort, over
-- the same parameters as before ($1 caller, $2 tab, $3 sort, $4 limit, $5 offset, $6 excluded,
-- $7 names) and the ex set of excluded characters.
CREATE OR REPLACE FUNCTION toravel_admin.page_candidates(p_kind text, p_tab text, p_by_adopt boolean) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE
    WHEN p_tab = 'unread' THEN toravel_admin.newest_candidates(p_kind,
      'i.user_id IS DISTINCT FROM $1'
      || ' AND (SELECT 1 FROM public.contrib_note_adoptions ma WHERE ma.adopter_uid = $1 AND ma.note_id = i.id) IS NULL'
      || ' AND (SELECT 1 FROM public.note_user_state s WHERE s.user_id = $1 AND s.note_id = i.id AND (s.seen_at IS NOT NULL OR s.later)) IS NULL'
      || ' AND NOT EXISTS (SELECT 1 FROM public.community_blocked_notes b WHERE b.note_id = i.id) AND ' || v.visible,
      p_by_adopt)
    -- newest first: the caller's marks of the tab's state in the pages' order, up to the page
    WHEN p_tab = 'state' AND NOT p_by_adopt THEN format(
      'SELECT i.* FROM toravel_admin.feed_state_marks m JOIN %s i ON i.id = m.note_id'
      || ' WHERE m.user_id = $1 AND m.kind = %L AND m.game_id = (SELECT toravel_admin.request_game()) AND m.state = $2 AND %s'
      || ' ORDER BY m.created_at DESC, m.note_id LIMIT $4 + $5', toravel_admin.kind_source(p_kind), p_kind, v.visible)
    -- most adopted first: every item of the tab
    WHEN p_tab = 'state' THEN format('SELECT i.* FROM %s i JOIN st ON st.id = i.id WHERE st.state = $2 AND ', toravel_admin.kind_source(p_kind)) || v.visible
    WHEN p_tab = 'mine' THEN format('SELECT i.* FROM %s i WHERE i.user_id = $1 AND ', toravel_admin.kind_source(p_kind))
      || 'NOT EXISTS (SELECT 1 FROM public.community_blocked_notes b WHERE b.note_id = i.id) AND ' || v.visible
    ELSE format('SELECT i.* FROM %s i WHERE false', toravel_admin.kind_source(p_kind))
  END
  -- Row filters with index lookups (not joins against the sets) so the newest-first walk keeps
  -- its order and stops after a page. A drill is hidden by either of its characters.
  FROM (SELECT '(i.char_id IS NULL OR i.char_id <> ALL (ARRAY(SELECT ex.char_id FROM ex)))'
    || CASE WHEN p_kind = 'practice' THEN ' AND (i.fields ->> ''your_char_id'' IS NULL OR i.fields ->> ''your_char_id'' <> ALL (ARRAY(SELECT ex.char_id FROM ex)))' ELSE '' END
    AS visible) v
$$;

-- One page with the counts the pages show, for the candidates given.
CREATE OR REPLACE FUNCTION toravel_admin.page_statement(p_kind text, p_candidates text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT format($q$
    WITH st AS MATERIALIZED (%1$s),
    allc AS MATERIALIZED (%2$s),
    names AS MATERIALIZED (
      -- each name squashed once; the first of equal squashes wins, as before
      SELECT DISTINCT ON (toravel_admin.squash(u.n)) toravel_admin.squash(u.n) AS sq, u.n
        FROM unnest($7::text[]) WITH ORDINALITY AS u(n, o) ORDER BY toravel_admin.squash(u.n), u.o
    ), keys AS MATERIALIZED (
      SELECT a.char_id, CASE WHEN $7::text[] IS NULL THEN a.char_id ELSE coalesce(nm.n, a.char_id) END AS ckey
        FROM (SELECT DISTINCT c.char_id FROM allc a0 CROSS JOIN LATERAL (VALUES (a0.char_id), (a0.your_char_id)) c(char_id) WHERE c.char_id IS NOT NULL) a
        LEFT JOIN names nm ON nm.sq = toravel_admin.squash(a.char_id)
    ), ex AS MATERIALIZED (
      SELECT k.char_id FROM keys k WHERE (k.ckey IS NULL OR NOT (k.ckey = ANY (coalesce($6, '{}'::text[])))) IS NOT TRUE
    ), stc AS MATERIALIZED (%4$s
    ), tabp AS (
      -- the tab's items per character pair, with each character's key
      SELECT k1.ckey AS ckey1, k2.ckey AS ckey2, (CASE
          WHEN $2 = 'unread' THEN a.others - coalesce((SELECT sum(c.n) FROM stc c WHERE c.char_id IS NOT DISTINCT FROM a.char_id AND c.your_char_id IS NOT DISTINCT FROM a.your_char_id), 0)
          WHEN $2 = 'mine' THEN a.own
          ELSE coalesce((SELECT sum(c.n) FROM stc c WHERE c.char_id IS NOT DISTINCT FROM a.char_id AND c.your_char_id IS NOT DISTINCT FROM a.your_char_id AND c.state = $2), 0) END)::bigint AS n
        FROM allc a
        LEFT JOIN keys k1 ON k1.char_id = a.char_id
        LEFT JOIN keys k2 ON k2.char_id = a.your_char_id
    ), tabc AS (
      -- a drill with two characters counts under each (once when both are the same)
      SELECT x.ckey, sum(x.n)::bigint AS n
        FROM (SELECT t.ckey1 AS ckey, t.n FROM tabp t
              UNION ALL SELECT t.ckey2, t.n FROM tabp t WHERE t.ckey2 IS DISTINCT FROM t.ckey1) x
       WHERE x.ckey IS NOT NULL
       GROUP BY x.ckey
    )
    SELECT jsonb_build_object(
      'rows', %3$s,
      'counts', jsonb_build_object(
        'unread', (SELECT coalesce(sum(others), 0)::bigint FROM allc) - (SELECT coalesce(sum(n), 0)::bigint FROM stc),
        'later', (SELECT coalesce(sum(n), 0)::bigint FROM stc WHERE state = 'later'),
        'seen', (SELECT coalesce(sum(n), 0)::bigint FROM stc WHERE state = 'seen'),
        'adopted', (SELECT coalesce(sum(n), 0)::bigint FROM stc WHERE state = 'adopted'),
        'mine', (SELECT coalesce(sum(own), 0)::bigint FROM allc)),
      'char_counts', (SELECT coalesce(jsonb_object_agg(t.ckey, t.n), '{}'::jsonb) FROM tabc t WHERE t.n > 0),
      'total', (SELECT coalesce(sum(t.n), 0)::bigint FROM tabp t
                 WHERE (t.ckey1 IS NULL OR NOT (t.ckey1 = ANY (coalesce($6, '{}'::text[]))))
                   AND (t.ckey2 IS NULL OR NOT (t.ckey2 = ANY (coalesce($6, '{}'::text[]))))),
      'unfiltered_total', (SELECT coalesce(sum(t.n), 0)::bigint FROM tabp t))$q$,
    toravel_admin.state_keys(p_kind), toravel_admin.kept_counts(p_kind), toravel_admin.rendered_rows(p_candidates), toravel_admin.state_counts(p_kind))
$$;

-- The unread count of one kind for the caller ($1).
CREATE OR REPLACE FUNCTION toravel_admin.unread_statement(p_kind text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT format($q$
    WITH stc AS (%2$s)
    SELECT ((SELECT coalesce(sum(c.others), 0) FROM (%1$s) c) - (SELECT coalesce(sum(c.n), 0) FROM stc c))::integer$q$,
    toravel_admin.kept_counts(p_kind), toravel_admin.state_counts(p_kind))
$$;

-- A list of other users' items ($2: of one character, or all), newest first or most adopted.
CREATE OR REPLACE FUNCTION toravel_admin.list_statement(p_kind text, p_by_adopt boolean) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT toravel_admin.rendered_rows(toravel_admin.newest_candidates(p_kind,
      'i.user_id IS DISTINCT FROM $1 AND ($2::text IS NULL OR i.char_id = $2)'
      || ' AND NOT EXISTS (SELECT 1 FROM public.community_blocked_notes b WHERE b.note_id = i.id)',
      p_by_adopt))
$$;

-- ---------------------------------------------------------------- the functions of each kind
-- Their parameters are the statements' $1 .. $n in order. The plans are kept per session for any
-- argument (force_generic_plan): every choice a call can make is a parameter or a branch here.
DO $do$
DECLARE
  k text;
BEGIN
  FOREACH k IN ARRAY ARRAY['move', 'matchup', 'summary', 'practice', 'combo', 'clip'] LOOP
    EXECUTE format($f$
      CREATE OR REPLACE FUNCTION toravel_admin.%I(p_uid uuid, p_tab text, p_sort text, p_limit integer, p_offset integer,
        p_excluded text[], p_names text[]) RETURNS jsonb
      LANGUAGE plpgsql STABLE SET jit = off SET plan_cache_mode = force_generic_plan AS $b$
      BEGIN
        IF p_tab = 'unread' AND p_sort IS DISTINCT FROM 'adopted' THEN
          RETURN (%s);
        ELSIF p_tab = 'unread' THEN
          RETURN (%s);
        ELSIF p_tab IN ('later', 'seen', 'adopted') AND p_sort IS DISTINCT FROM 'adopted' THEN
          RETURN (%s);
        ELSIF p_tab IN ('later', 'seen', 'adopted') THEN
          RETURN (%s);
        ELSIF p_tab = 'mine' THEN
          RETURN (%s);
        END IF;
        RETURN (%s);
      END
      $b$$f$, 'feed_page_' || k,
      toravel_admin.page_statement(k, toravel_admin.page_candidates(k, 'unread', false)),
      toravel_admin.page_statement(k, toravel_admin.page_candidates(k, 'unread', true)),
      toravel_admin.page_statement(k, toravel_admin.page_candidates(k, 'state', false)),
      toravel_admin.page_statement(k, toravel_admin.page_candidates(k, 'state', true)),
      toravel_admin.page_statement(k, toravel_admin.page_candidates(k, 'mine', false)),
      toravel_admin.page_statement(k, toravel_admin.page_candidates(k, 'none', false)));
    EXECUTE format($f$
      CREATE OR REPLACE FUNCTION toravel_admin.%I(p_uid uuid) RETURNS integer
      LANGUAGE plpgsql STABLE SET jit = off SET plan_cache_mode = force_generic_plan AS $b$
      BEGIN
        RETURN (%s);
      END
      $b$$f$, 'feed_unread_' || k, toravel_admin.unread_statement(k));
    EXECUTE format($f$
      CREATE OR REPLACE FUNCTION toravel_admin.%I(p_uid uuid, p_char_id text, p_sort text, p_limit integer, p_offset integer) RETURNS jsonb
      LANGUAGE plpgsql STABLE SET jit = off SET plan_cache_mode = force_generic_plan AS $b$
      BEGIN
        IF p_sort IS DISTINCT FROM 'adopted' THEN
          RETURN (SELECT %s);
        END IF;
        RETURN (SELECT %s);
      END
      $b$$f$, 'feed_list_' || k, toravel_admin.list_statement(k, false), toravel_admin.list_statement(k, true));
    EXECUTE format('REVOKE ALL ON FUNCTION toravel_admin.%I(uuid, text, text, integer, integer, text[], text[]) FROM PUBLIC', 'feed_page_' || k);
    EXECUTE format('REVOKE ALL ON FUNCTION toravel_admin.%I(uuid, text, text, integer, integer) FROM PUBLIC', 'feed_list_' || k);
    EXECUTE format('REVOKE ALL ON FUNCTION toravel_admin.%I(uuid) FROM PUBLIC', 'feed_unread_' || k);
  END LOOP;
END
$do$;

-- The entry points the public procedures call, as before. Any other kind has no items.
CREATE OR REPLACE FUNCTION toravel_admin.feed_page(p_kind text, p_state text, p_sort text, p_limit integer, p_offset integer,
  p_excluded text[], p_names text[]) RETURNS jsonb
LANGUAGE plpgsql STABLE SET jit = off AS $fn$
DECLARE
  uid uuid := auth.uid();
  tab text := coalesce(p_state, 'unread');
  lim integer := greatest(1, least(coalesce(p_limit, 30), 100));
  off integer := greatest(0, coalesce(p_offset, 0));
  result jsonb;
BEGIN
  PERFORM toravel_admin.check_list(p_excluded, 500, 64, 'p_excluded_chars');
  PERFORM toravel_admin.check_list(p_names, 500, 64, 'p_all_chars');
  CASE p_kind
    WHEN 'move' THEN RETURN toravel_admin.feed_page_move(uid, tab, p_sort, lim, off, p_excluded, p_names);
    WHEN 'matchup' THEN RETURN toravel_admin.feed_page_matchup(uid, tab, p_sort, lim, off, p_excluded, p_names);
    WHEN 'summary' THEN RETURN toravel_admin.feed_page_summary(uid, tab, p_sort, lim, off, p_excluded, p_names);
    WHEN 'practice' THEN RETURN toravel_admin.feed_page_practice(uid, tab, p_sort, lim, off, p_excluded, p_names);
    WHEN 'combo' THEN RETURN toravel_admin.feed_page_combo(uid, tab, p_sort, lim, off, p_excluded, p_names);
    WHEN 'clip' THEN RETURN toravel_admin.feed_page_clip(uid, tab, p_sort, lim, off, p_excluded, p_names);
    ELSE
      EXECUTE toravel_admin.page_statement(p_kind, toravel_admin.page_candidates(p_kind, 'none', false)) INTO result
        USING uid, tab, p_sort, lim, off, p_excluded, p_names;
      RETURN result;
  END CASE;
END
$fn$;

CREATE OR REPLACE FUNCTION toravel_admin.feed_list(p_kind text, p_char_id text, p_sort text, p_limit integer, p_offset integer)
RETURNS jsonb LANGUAGE plpgsql STABLE SET jit = off AS $fn$
DECLARE
  uid uuid := auth.uid();
  lim integer := greatest(1, least(coalesce(p_limit, 30), 100));
  off integer := greatest(0, coalesce(p_offset, 0));
  result jsonb;
BEGIN
  CASE p_kind
    WHEN 'move' THEN RETURN toravel_admin.feed_list_move(uid, p_char_id, p_sort, lim, off);
    WHEN 'matchup' THEN RETURN toravel_admin.feed_list_matchup(uid, p_char_id, p_sort, lim, off);
    WHEN 'summary' THEN RETURN toravel_admin.feed_list_summary(uid, p_char_id, p_sort, lim, off);
    WHEN 'practice' THEN RETURN toravel_admin.feed_list_practice(uid, p_char_id, p_sort, lim, off);
    WHEN 'combo' THEN RETURN toravel_admin.feed_list_combo(uid, p_char_id, p_sort, lim, off);
    WHEN 'clip' THEN RETURN toravel_admin.feed_list_clip(uid, p_char_id, p_sort, lim, off);
    ELSE
      EXECUTE 'SELECT ' || toravel_admin.list_statement(p_kind, coalesce(p_sort = 'adopted', false)) INTO result
        USING uid, p_char_id, p_sort, lim, off;
      RETURN result;
  END CASE;
END
$fn$;

CREATE OR REPLACE FUNCTION toravel_admin.feed_unread(p_kind text) RETURNS integer
LANGUAGE plpgsql STABLE SET jit = off AS $fn$
DECLARE
  uid uuid := auth.uid();
  n integer;
BEGIN
  CASE p_kind
    WHEN 'move' THEN RETURN toravel_admin.feed_unread_move(uid);
    WHEN 'matchup' THEN RETURN toravel_admin.feed_unread_matchup(uid);
    WHEN 'summary' THEN RETURN toravel_admin.feed_unread_summary(uid);
    WHEN 'practice' THEN RETURN toravel_admin.feed_unread_practice(uid);
    WHEN 'combo' THEN RETURN toravel_admin.feed_unread_combo(uid);
    WHEN 'clip' THEN RETURN toravel_admin.feed_unread_clip(uid);
    ELSE
      EXECUTE toravel_admin.unread_statement(p_kind) INTO n USING uid;
      RETURN n;
  END CASE;
END
$fn$;

DO $do$
DECLARE
  f record;
BEGIN
  FOR f IN SELECT p.oid::regprocedure AS sig FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname = 'toravel_admin'
             AND p.proname IN ('refresh_mark', 'mark_item_change', 'page_candidates', 'page_statement', 'unread_statement', 'list_statement', 'feed_page', 'feed_list', 'feed_unread')
  LOOP
    EXECUTE format('REVOKE ALL ON FUNCTION %s FROM PUBLIC', f.sig);
  END LOOP;
END
$do$;
