-- A drill can name two characters (the player's own, your_char_id, and the opponent, char_id), and
-- the drill feed's character filter hides a drill when either of them is excluded. The kept counts
-- and state marks therefore also carry the second character (NULL for every other kind), so a
-- page's per-character counts count a drill under each of its characters and its totals count it
-- once, as shown or hidden by both.

ALTER TABLE toravel_admin.feed_owner_counts ADD COLUMN IF NOT EXISTS your_char_id text;
ALTER TABLE toravel_admin.feed_owner_counts DROP CONSTRAINT IF EXISTS feed_owner_counts_key;
ALTER TABLE toravel_admin.feed_owner_counts ADD CONSTRAINT feed_owner_counts_key UNIQUE NULLS NOT DISTINCT (kind, game_id, char_id, your_char_id, user_id);
ALTER TABLE toravel_admin.feed_shared_counts ADD COLUMN IF NOT EXISTS your_char_id text;
ALTER TABLE toravel_admin.feed_shared_counts DROP CONSTRAINT IF EXISTS feed_shared_counts_key;
ALTER TABLE toravel_admin.feed_shared_counts ADD CONSTRAINT feed_shared_counts_key UNIQUE NULLS NOT DISTINCT (kind, game_id, char_id, your_char_id);
ALTER TABLE toravel_admin.feed_state_marks ADD COLUMN IF NOT EXISTS your_char_id text;
ALTER TABLE toravel_admin.feed_state_counts ADD COLUMN IF NOT EXISTS your_char_id text;
ALTER TABLE toravel_admin.feed_state_counts DROP CONSTRAINT IF EXISTS feed_state_counts_key;
ALTER TABLE toravel_admin.feed_state_counts ADD CONSTRAINT feed_state_counts_key UNIQUE NULLS NOT DISTINCT (user_id, kind, game_id, char_id, your_char_id, state);

-- The second character an item row counts under: the player's own character of a drill.
CREATE OR REPLACE FUNCTION toravel_admin.counted_char2(tbl text, r jsonb) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN tbl = 'contrib_practice_items' THEN r ->> 'your_char_id' END
$$;

CREATE OR REPLACE FUNCTION toravel_admin.count_item(tbl text, r jsonb, d integer, p_withdrawal boolean DEFAULT false) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
  k text := toravel_admin.counted_kind(tbl, r);
  uid uuid := (r ->> 'user_id')::uuid;
  g text := coalesce(r ->> 'game_id', '');
  c text := r ->> 'char_id';
  c2 text := toravel_admin.counted_char2(tbl, r);
BEGIN
  IF k IS NULL OR uid IS NULL THEN
    RETURN;
  END IF;
  IF NOT p_withdrawal AND EXISTS (SELECT 1 FROM public.community_blocked_notes b WHERE b.note_id = r ->> 'id') THEN
    RETURN;
  END IF;
  PERFORM pg_advisory_xact_lock_shared(80, hashtext(uid::text) & 1023);
  INSERT INTO toravel_admin.feed_owner_counts AS o (kind, game_id, char_id, your_char_id, user_id, n) VALUES (k, g, c, c2, uid, d)
    ON CONFLICT ON CONSTRAINT feed_owner_counts_key DO UPDATE SET n = o.n + excluded.n;
  IF d < 0 THEN
    DELETE FROM toravel_admin.feed_owner_counts o
     WHERE o.kind = k AND o.game_id = g AND o.char_id IS NOT DISTINCT FROM c AND o.your_char_id IS NOT DISTINCT FROM c2 AND o.user_id = uid AND o.n <= 0;
  END IF;
  IF EXISTS (SELECT 1 FROM public.community_prefs sp WHERE sp.user_id = uid AND sp.share_notes) THEN
    INSERT INTO toravel_admin.feed_shared_counts AS s (kind, game_id, char_id, your_char_id, n) VALUES (k, g, c, c2, d)
      ON CONFLICT ON CONSTRAINT feed_shared_counts_key DO UPDATE SET n = s.n + excluded.n;
  END IF;
END
$$;

-- True when an item row's edit changes nothing the counts and marks are keyed by.
CREATE OR REPLACE FUNCTION toravel_admin.same_counted(tbl text, o jsonb, n jsonb) RETURNS boolean
LANGUAGE sql IMMUTABLE AS $$
  SELECT toravel_admin.counted_kind(tbl, o) IS NOT DISTINCT FROM toravel_admin.counted_kind(tbl, n)
     AND o ->> 'game_id' IS NOT DISTINCT FROM n ->> 'game_id' AND o ->> 'char_id' IS NOT DISTINCT FROM n ->> 'char_id'
     AND toravel_admin.counted_char2(tbl, o) IS NOT DISTINCT FROM toravel_admin.counted_char2(tbl, n)
     AND o ->> 'user_id' IS NOT DISTINCT FROM n ->> 'user_id' AND o ->> 'id' IS NOT DISTINCT FROM n ->> 'id'
$$;

CREATE OR REPLACE FUNCTION toravel_admin.count_item_change() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  o jsonb;
  n jsonb;
BEGIN
  IF TG_OP <> 'INSERT' THEN
    o := to_jsonb(OLD);
  END IF;
  IF TG_OP <> 'DELETE' THEN
    n := to_jsonb(NEW);
  END IF;
  IF TG_OP = 'UPDATE' AND toravel_admin.same_counted(TG_TABLE_NAME, o, n) THEN
    RETURN NULL;
  END IF;
  IF o IS NOT NULL THEN
    PERFORM toravel_admin.count_item(TG_TABLE_NAME, o, -1);
  END IF;
  IF n IS NOT NULL THEN
    PERFORM toravel_admin.count_item(TG_TABLE_NAME, n, 1);
  END IF;
  RETURN NULL;
END
$$;

CREATE OR REPLACE FUNCTION toravel_admin.count_sharing_change() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  was boolean := TG_OP <> 'INSERT' AND coalesce(OLD.share_notes, false);
  now_on boolean := TG_OP <> 'DELETE' AND coalesce(NEW.share_notes, false);
  uid uuid := CASE WHEN TG_OP = 'DELETE' THEN OLD.user_id ELSE NEW.user_id END;
BEGIN
  IF was = now_on THEN
    RETURN NULL;
  END IF;
  PERFORM pg_advisory_xact_lock(80, hashtext(uid::text) & 1023);
  INSERT INTO toravel_admin.feed_shared_counts AS s (kind, game_id, char_id, your_char_id, n)
    SELECT o.kind, o.game_id, o.char_id, o.your_char_id, CASE WHEN now_on THEN o.n ELSE -o.n END FROM toravel_admin.feed_owner_counts o WHERE o.user_id = uid
    ON CONFLICT ON CONSTRAINT feed_shared_counts_key DO UPDATE SET n = s.n + excluded.n;
  RETURN NULL;
END
$$;

CREATE OR REPLACE FUNCTION toravel_admin.recount_feeds() RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $fn$
DECLARE
  t record;
BEGIN
  LOCK TABLE toravel_admin.feed_owner_counts, toravel_admin.feed_shared_counts IN EXCLUSIVE MODE;
  DELETE FROM toravel_admin.feed_owner_counts;
  DELETE FROM toravel_admin.feed_shared_counts;
  FOR t IN SELECT tbl FROM toravel_admin.item_tables() LOOP
    EXECUTE format($q$
      INSERT INTO toravel_admin.feed_owner_counts AS o (kind, game_id, char_id, your_char_id, user_id, n)
      SELECT k, coalesce(x.game_id, ''), x.char_id, toravel_admin.counted_char2(%1$L, to_jsonb(x)), x.user_id, count(*)
        FROM public.%1$I x CROSS JOIN LATERAL (SELECT toravel_admin.counted_kind(%1$L, to_jsonb(x)) AS k) kk
       WHERE kk.k IS NOT NULL AND x.user_id IS NOT NULL
         AND NOT EXISTS (SELECT 1 FROM public.community_blocked_notes b WHERE b.note_id = x.id::text)
       GROUP BY 1, 2, 3, 4, 5
      ON CONFLICT ON CONSTRAINT feed_owner_counts_key DO UPDATE SET n = o.n + excluded.n$q$, t.tbl);
  END LOOP;
  INSERT INTO toravel_admin.feed_shared_counts (kind, game_id, char_id, your_char_id, n)
  SELECT o.kind, o.game_id, o.char_id, o.your_char_id, sum(o.n) FROM toravel_admin.feed_owner_counts o
   WHERE EXISTS (SELECT 1 FROM public.community_prefs sp WHERE sp.user_id = o.user_id AND sp.share_notes)
   GROUP BY 1, 2, 3, 4;
END
$fn$;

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
  INSERT INTO toravel_admin.feed_state_marks (user_id, note_id, kind, game_id, char_id, your_char_id, state)
  VALUES (p_uid, p_note, k, coalesce(it.r ->> 'game_id', ''), it.r ->> 'char_id', toravel_admin.counted_char2(it.tbl, it.r), st);
  INSERT INTO toravel_admin.feed_state_counts AS c (user_id, kind, game_id, char_id, your_char_id, state, n)
  VALUES (p_uid, k, coalesce(it.r ->> 'game_id', ''), it.r ->> 'char_id', toravel_admin.counted_char2(it.tbl, it.r), st, 1)
  ON CONFLICT ON CONSTRAINT feed_state_counts_key DO UPDATE SET n = c.n + 1;
END
$$;

CREATE OR REPLACE FUNCTION toravel_admin.mark_item_change() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  o jsonb := CASE WHEN TG_OP <> 'INSERT' THEN to_jsonb(OLD) END;
  n jsonb := CASE WHEN TG_OP <> 'DELETE' THEN to_jsonb(NEW) END;
  key text := CASE WHEN TG_TABLE_NAME = 'community_blocked_notes' THEN 'note_id' ELSE 'id' END;
BEGIN
  IF TG_OP = 'UPDATE' AND key = 'id' AND toravel_admin.same_counted(TG_TABLE_NAME, o, n) THEN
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

-- Per character pair of one kind in the request's game: other users' shared items and the
-- caller's ($1) own (counted only while the caller shares, as the item views do).
CREATE OR REPLACE FUNCTION toravel_admin.kept_counts(p_kind text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT format($q$
    SELECT s.char_id, s.your_char_id, s.n - coalesce(o.n, 0) AS others, coalesce(o.n, 0) AS own
      FROM toravel_admin.feed_shared_counts s
      LEFT JOIN toravel_admin.feed_owner_counts o
        ON o.user_id = $1 AND o.kind = s.kind AND o.game_id = s.game_id AND o.char_id IS NOT DISTINCT FROM s.char_id
       AND o.your_char_id IS NOT DISTINCT FROM s.your_char_id
       AND EXISTS (SELECT 1 FROM public.community_prefs sp WHERE sp.user_id = $1 AND sp.share_notes)
     WHERE s.kind = %L AND s.game_id = (SELECT toravel_admin.request_game()) AND s.n > 0$q$, p_kind)
$$;

CREATE OR REPLACE FUNCTION toravel_admin.state_counts(p_kind text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT format($q$
    SELECT c.char_id, c.your_char_id, c.state, c.n FROM toravel_admin.feed_state_counts c
     WHERE c.user_id = $1 AND c.kind = %L AND c.game_id = (SELECT toravel_admin.request_game())$q$, p_kind)
$$;

CREATE OR REPLACE FUNCTION toravel_admin.feed_page(p_kind text, p_state text, p_sort text, p_limit integer, p_offset integer,
  p_excluded text[], p_names text[]) RETURNS jsonb
LANGUAGE plpgsql STABLE SET jit = off AS $fn$
DECLARE
  tab text := coalesce(p_state, 'unread');
  src text := toravel_admin.kind_source(p_kind);
  -- Written as row filters with index lookups (not joins against the sets) so the newest-first
  -- walk keeps its order and stops after a page. A drill is hidden by either of its characters.
  visible text := '(i.char_id IS NULL OR i.char_id <> ALL (ARRAY(SELECT ex.char_id FROM ex)))'
    || CASE WHEN p_kind = 'practice' THEN ' AND (i.fields ->> ''your_char_id'' IS NULL OR i.fields ->> ''your_char_id'' <> ALL (ARRAY(SELECT ex.char_id FROM ex)))' ELSE '' END;
  cand text;
  result jsonb;
BEGIN
  PERFORM toravel_admin.check_list(p_excluded, 500, 64, 'p_excluded_chars');
  PERFORM toravel_admin.check_list(p_names, 500, 64, 'p_all_chars');
  cand := CASE
    WHEN tab = 'unread' THEN toravel_admin.newest_candidates(p_kind,
      'i.user_id IS DISTINCT FROM $1'
      || ' AND (SELECT 1 FROM public.contrib_note_adoptions ma WHERE ma.adopter_uid = $1 AND ma.note_id = i.id) IS NULL'
      || ' AND (SELECT 1 FROM public.note_user_state s WHERE s.user_id = $1 AND s.note_id = i.id AND (s.seen_at IS NOT NULL OR s.later)) IS NULL'
      || ' AND NOT EXISTS (SELECT 1 FROM public.community_blocked_notes b WHERE b.note_id = i.id) AND ' || visible,
      coalesce(p_sort = 'adopted', false))
    WHEN tab IN ('later', 'seen', 'adopted') THEN format('SELECT i.* FROM %s i JOIN st ON st.id = i.id WHERE st.state = $2 AND ', src) || visible
    WHEN tab = 'mine' THEN format('SELECT i.* FROM %s i WHERE i.user_id = $1 AND ', src)
      || 'NOT EXISTS (SELECT 1 FROM public.community_blocked_notes b WHERE b.note_id = i.id) AND ' || visible
    ELSE format('SELECT i.* FROM %s i WHERE false', src)
  END;
  EXECUTE format($q$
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
    toravel_admin.state_keys(p_kind), toravel_admin.kept_counts(p_kind), toravel_admin.rendered_rows(cand), toravel_admin.state_counts(p_kind))
  INTO result
  USING auth.uid(), tab, p_sort, greatest(1, least(coalesce(p_limit, 30), 100)), greatest(0, coalesce(p_offset, 0)), p_excluded, p_names;
  RETURN result;
END
$fn$;

SELECT toravel_admin.recount_feeds();
SELECT toravel_admin.recount_marks();

DO $do$
DECLARE
  f record;
BEGIN
  FOR f IN SELECT p.oid::regprocedure AS sig FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname = 'toravel_admin'
             AND p.proname IN ('counted_char2', 'same_counted', 'count_item', 'count_item_change', 'count_sharing_change', 'recount_feeds', 'refresh_mark',
                               'mark_item_change', 'kept_counts', 'state_counts', 'feed_page')
  LOOP
    EXECUTE format('REVOKE ALL ON FUNCTION %s FROM PUBLIC', f.sig);
  END LOOP;
END
$do$;
