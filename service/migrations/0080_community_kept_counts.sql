-- Feed pages and unread counts without a pass over every item. The per-character figures of a
-- kind (how many items other users share, how many are the caller's own) were counted from the
-- whole table on every call; they are now kept as they change:
--   * feed_owner_counts: live items per kind, game, character and owner (an item is live when its
--     kind's fields are filled and it is not withdrawn), whatever the owner's sharing flag;
--   * feed_shared_counts: the same summed over the owners who share (share_notes), per kind, game
--     and character: what the feed views hold.
-- Item writes, withdrawals and sharing-flag changes keep both in step (triggers below). A page or
-- count now reads a few dozen kept rows plus the caller's own read states and adoptions.

CREATE TABLE IF NOT EXISTS toravel_admin.feed_owner_counts (
  kind text NOT NULL,
  game_id text NOT NULL,
  char_id text,
  user_id uuid NOT NULL,
  n bigint NOT NULL,
  CONSTRAINT feed_owner_counts_key UNIQUE NULLS NOT DISTINCT (kind, game_id, char_id, user_id)
);
CREATE INDEX IF NOT EXISTS feed_owner_counts_user ON toravel_admin.feed_owner_counts (user_id, kind, game_id);
CREATE TABLE IF NOT EXISTS toravel_admin.feed_shared_counts (
  kind text NOT NULL,
  game_id text NOT NULL,
  char_id text,
  n bigint NOT NULL,
  CONSTRAINT feed_shared_counts_key UNIQUE NULLS NOT DISTINCT (kind, game_id, char_id)
);
REVOKE ALL ON toravel_admin.feed_owner_counts, toravel_admin.feed_shared_counts FROM PUBLIC;

-- The feed kind an item row counts under, or NULL when its kind's fields are not filled (the same
-- tests as the item views).
CREATE OR REPLACE FUNCTION toravel_admin.counted_kind(tbl text, r jsonb) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE tbl
    WHEN 'contrib_move_notes' THEN CASE WHEN r ->> 'note_id' <> '' AND coalesce(r ->> 'text', '') <> '' THEN 'move' END
    WHEN 'contrib_matchup_notes' THEN CASE WHEN coalesce(r ->> 'text', '') <> '' AND r ->> 'char_id' IS NOT NULL THEN 'matchup' END
    WHEN 'contrib_card_summary_items' THEN CASE WHEN coalesce(r ->> 'text', '') <> '' THEN 'summary' END
    WHEN 'contrib_card_summaries' THEN CASE WHEN coalesce(r ->> 'text', '') <> '' THEN 'summary' END
    WHEN 'contrib_practice_items' THEN CASE WHEN coalesce(r ->> 'name', '') <> '' THEN 'practice' END
    WHEN 'contrib_combos' THEN CASE WHEN coalesce(r ->> 'name', '') <> '' AND coalesce(r ->> 'recipe', '') <> '' AND r ->> 'char_id' IS NOT NULL THEN 'combo' END
    WHEN 'contrib_clips' THEN CASE WHEN coalesce(r ->> 'url', '') <> '' AND r ->> 'char_id' IS NOT NULL THEN 'clip' END
    WHEN 'contrib_focus' THEN CASE WHEN coalesce(r ->> 'text', '') <> '' THEN 'focus' END
  END
$$;

-- Adds d to the kept counts of one item row (nothing when it is not live). A withdrawal's own
-- trigger passes p_withdrawal, as the withdrawal row is already there when it runs.
-- The owner's lock (one of 1,024, so bulk writes hold a bounded number) orders this against a
-- change of the owner's sharing flag (below), so an item written while the flag flips is counted
-- under the flag it ends with.
CREATE OR REPLACE FUNCTION toravel_admin.count_item(tbl text, r jsonb, d integer, p_withdrawal boolean DEFAULT false) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
  k text := toravel_admin.counted_kind(tbl, r);
  uid uuid := (r ->> 'user_id')::uuid;
  g text := coalesce(r ->> 'game_id', '');
  c text := r ->> 'char_id';
BEGIN
  IF k IS NULL OR uid IS NULL THEN
    RETURN;
  END IF;
  IF NOT p_withdrawal AND EXISTS (SELECT 1 FROM public.community_blocked_notes b WHERE b.note_id = r ->> 'id') THEN
    RETURN;
  END IF;
  PERFORM pg_advisory_xact_lock_shared(80, hashtext(uid::text) & 1023);
  INSERT INTO toravel_admin.feed_owner_counts AS o (kind, game_id, char_id, user_id, n) VALUES (k, g, c, uid, d)
    ON CONFLICT ON CONSTRAINT feed_owner_counts_key DO UPDATE SET n = o.n + excluded.n;
  IF d < 0 THEN
    DELETE FROM toravel_admin.feed_owner_counts o
     WHERE o.kind = k AND o.game_id = g AND o.char_id IS NOT DISTINCT FROM c AND o.user_id = uid AND o.n <= 0;
  END IF;
  IF EXISTS (SELECT 1 FROM public.community_prefs sp WHERE sp.user_id = uid AND sp.share_notes) THEN
    INSERT INTO toravel_admin.feed_shared_counts AS s (kind, game_id, char_id, n) VALUES (k, g, c, d)
      ON CONFLICT ON CONSTRAINT feed_shared_counts_key DO UPDATE SET n = s.n + excluded.n;
  END IF;
END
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
  -- An edit that leaves kind, game, character, owner and id alone changes no count.
  IF TG_OP = 'UPDATE' AND toravel_admin.counted_kind(TG_TABLE_NAME, o) IS NOT DISTINCT FROM toravel_admin.counted_kind(TG_TABLE_NAME, n)
     AND o ->> 'game_id' IS NOT DISTINCT FROM n ->> 'game_id' AND o ->> 'char_id' IS NOT DISTINCT FROM n ->> 'char_id'
     AND o ->> 'user_id' IS NOT DISTINCT FROM n ->> 'user_id' AND o ->> 'id' IS NOT DISTINCT FROM n ->> 'id' THEN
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

-- A withdrawal takes its item out of the counts; lifting it puts the item back.
CREATE OR REPLACE FUNCTION toravel_admin.count_withdrawal() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  t record;
  r jsonb;
  b record;
BEGIN
  b := CASE WHEN TG_OP = 'DELETE' THEN OLD ELSE NEW END;
  FOR t IN SELECT tbl FROM toravel_admin.item_tables() LOOP
    FOR r IN EXECUTE format('SELECT to_jsonb(x) FROM public.%I x WHERE x.id::text = $1', t.tbl) USING b.note_id LOOP
      IF TG_OP = 'DELETE' THEN
        IF NOT EXISTS (SELECT 1 FROM public.community_blocked_notes x WHERE x.note_id = b.note_id) THEN
          PERFORM toravel_admin.count_item(t.tbl, r, 1);
        END IF;
      ELSE
        PERFORM toravel_admin.count_item(t.tbl, r, -1, true);
      END IF;
    END LOOP;
  END LOOP;
  RETURN NULL;
END
$$;

-- Sharing turned on adds the owner's live items to the shared counts; turned off takes them out.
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
  INSERT INTO toravel_admin.feed_shared_counts AS s (kind, game_id, char_id, n)
    SELECT o.kind, o.game_id, o.char_id, CASE WHEN now_on THEN o.n ELSE -o.n END FROM toravel_admin.feed_owner_counts o WHERE o.user_id = uid
    ON CONFLICT ON CONSTRAINT feed_shared_counts_key DO UPDATE SET n = s.n + excluded.n;
  RETURN NULL;
END
$$;

DO $do$
DECLARE
  t record;
BEGIN
  FOR t IN SELECT tbl FROM toravel_admin.item_tables() LOOP
    EXECUTE format('DROP TRIGGER IF EXISTS feed_counts ON public.%I', t.tbl);
    EXECUTE format('CREATE TRIGGER feed_counts AFTER INSERT OR UPDATE OR DELETE ON public.%I FOR EACH ROW EXECUTE FUNCTION toravel_admin.count_item_change()', t.tbl);
  END LOOP;
END
$do$;
DROP TRIGGER IF EXISTS feed_counts ON public.community_blocked_notes;
CREATE TRIGGER feed_counts AFTER INSERT OR DELETE ON public.community_blocked_notes FOR EACH ROW EXECUTE FUNCTION toravel_admin.count_withdrawal();
DROP TRIGGER IF EXISTS feed_counts ON public.community_prefs;
CREATE TRIGGER feed_counts AFTER INSERT OR DELETE OR UPDATE OF share_notes ON public.community_prefs FOR EACH ROW EXECUTE FUNCTION toravel_admin.count_sharing_change();

-- All counts from the stored items: for the items already there, and after a TRUNCATE (which
-- fires no row triggers).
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
      INSERT INTO toravel_admin.feed_owner_counts AS o (kind, game_id, char_id, user_id, n)
      SELECT k, coalesce(x.game_id, ''), x.char_id, x.user_id, count(*)
        FROM public.%1$I x CROSS JOIN LATERAL (SELECT toravel_admin.counted_kind(%1$L, to_jsonb(x)) AS k) kk
       WHERE kk.k IS NOT NULL AND x.user_id IS NOT NULL
         AND NOT EXISTS (SELECT 1 FROM public.community_blocked_notes b WHERE b.note_id = x.id::text)
       GROUP BY 1, 2, 3, 4
      ON CONFLICT ON CONSTRAINT feed_owner_counts_key DO UPDATE SET n = o.n + excluded.n$q$, t.tbl);
  END LOOP;
  INSERT INTO toravel_admin.feed_shared_counts (kind, game_id, char_id, n)
  SELECT o.kind, o.game_id, o.char_id, sum(o.n) FROM toravel_admin.feed_owner_counts o
   WHERE EXISTS (SELECT 1 FROM public.community_prefs sp WHERE sp.user_id = o.user_id AND sp.share_notes)
   GROUP BY 1, 2, 3;
END
$fn$;
CREATE OR REPLACE FUNCTION toravel_admin.recount_feeds_after_truncate() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
  PERFORM toravel_admin.recount_feeds();
  RETURN NULL;
END
$$;
DO $do$
DECLARE
  t text;
BEGIN
  FOR t IN SELECT tbl FROM toravel_admin.item_tables() UNION ALL VALUES ('community_blocked_notes'), ('community_prefs') LOOP
    EXECUTE format('DROP TRIGGER IF EXISTS feed_recount ON public.%I', t);
    EXECUTE format('CREATE TRIGGER feed_recount AFTER TRUNCATE ON public.%I FOR EACH STATEMENT EXECUTE FUNCTION toravel_admin.recount_feeds_after_truncate()', t);
  END LOOP;
END
$do$;
SELECT toravel_admin.recount_feeds();

-- Per character of one kind in the request's game: other users' shared items and the caller's
-- ($1) own (counted only while the caller shares, as the item views do).
CREATE OR REPLACE FUNCTION toravel_admin.kept_counts(p_kind text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT format($q$
    SELECT s.char_id, s.n - coalesce(o.n, 0) AS others, coalesce(o.n, 0) AS own
      FROM toravel_admin.feed_shared_counts s
      LEFT JOIN toravel_admin.feed_owner_counts o
        ON o.user_id = $1 AND o.kind = s.kind AND o.game_id = s.game_id AND o.char_id IS NOT DISTINCT FROM s.char_id
       AND EXISTS (SELECT 1 FROM public.community_prefs sp WHERE sp.user_id = $1 AND sp.share_notes)
     WHERE s.kind = %L AND s.game_id = (SELECT toravel_admin.request_game()) AND s.n > 0$q$, p_kind)
$$;

-- The caller's ($1) non-unread items of one kind (other users' live items the caller adopted,
-- keeps for later or has seen) with that state: one pass over the caller's own rows, each item
-- matched by its id; the item's fields are not built here.
CREATE OR REPLACE FUNCTION toravel_admin.state_keys(p_kind text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT format($q$
    SELECT i.id, i.char_id, x.state
      FROM (SELECT s.note_id, CASE WHEN a.note_id IS NOT NULL THEN 'adopted' WHEN s.later THEN 'later' ELSE 'seen' END AS state
              FROM public.note_user_state s
              LEFT JOIN public.contrib_note_adoptions a ON a.adopter_uid = $1 AND a.note_id = s.note_id
             WHERE s.user_id = $1 AND (s.seen_at IS NOT NULL OR s.later)
            UNION ALL
            SELECT a.note_id, 'adopted' FROM public.contrib_note_adoptions a
             WHERE a.adopter_uid = $1
               AND NOT EXISTS (SELECT 1 FROM public.note_user_state s WHERE s.user_id = $1 AND s.note_id = a.note_id AND (s.seen_at IS NOT NULL OR s.later))) x
      JOIN %s i ON i.id = x.note_id
     WHERE i.user_id IS DISTINCT FROM $1
       AND NOT EXISTS (SELECT 1 FROM public.community_blocked_notes b WHERE b.note_id = i.id)$q$, toravel_admin.kind_source(p_kind))
$$;

-- The caller's states of one kind per character and state, over st (above).
CREATE OR REPLACE FUNCTION toravel_admin.state_counts(p_kind text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT 'SELECT st.char_id, st.state, count(*) AS n FROM st GROUP BY st.char_id, st.state'
$$;

CREATE OR REPLACE FUNCTION toravel_admin.feed_page(p_kind text, p_state text, p_sort text, p_limit integer, p_offset integer,
  p_excluded text[], p_names text[]) RETURNS jsonb
LANGUAGE plpgsql STABLE SET jit = off AS $fn$
DECLARE
  tab text := coalesce(p_state, 'unread');
  src text := toravel_admin.kind_source(p_kind);
  -- Written as row filters with index lookups (not joins against the sets) so the newest-first
  -- walk keeps its order and stops after a page.
  visible text := '(i.char_id IS NULL OR i.char_id <> ALL (ARRAY(SELECT ex.char_id FROM ex)))';
  cand text;
  result jsonb;
BEGIN
  PERFORM toravel_admin.check_list(p_excluded, 500, 64, 'p_excluded_chars');
  PERFORM toravel_admin.check_list(p_names, 500, 64, 'p_all_chars');
  -- The caller's adoptions and read states are tested row by row (index lookups, not anti-joins):
  -- as joins the planner guessed they remove nearly every row and sorted the whole table instead
  -- of walking its newest-first index for one page.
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
        FROM allc a LEFT JOIN names nm ON nm.sq = toravel_admin.squash(a.char_id)
    ), ex AS MATERIALIZED (
      SELECT k.char_id FROM keys k WHERE (k.ckey IS NULL OR NOT (k.ckey = ANY (coalesce($6, '{}'::text[])))) IS NOT TRUE
    ), stc AS MATERIALIZED (%4$s
    ), tabc AS (
      SELECT k.ckey, sum(CASE
          WHEN $2 = 'unread' THEN a.others - coalesce((SELECT sum(c.n) FROM stc c WHERE c.char_id IS NOT DISTINCT FROM a.char_id), 0)
          WHEN $2 = 'mine' THEN a.own
          ELSE coalesce((SELECT sum(c.n) FROM stc c WHERE c.char_id IS NOT DISTINCT FROM a.char_id AND c.state = $2), 0) END)::bigint AS n
        FROM allc a JOIN keys k ON k.char_id IS NOT DISTINCT FROM a.char_id
       GROUP BY k.ckey
    )
    SELECT jsonb_build_object(
      'rows', %3$s,
      'counts', jsonb_build_object(
        'unread', (SELECT coalesce(sum(others), 0)::bigint FROM allc) - (SELECT coalesce(sum(n), 0)::bigint FROM stc),
        'later', (SELECT coalesce(sum(n), 0)::bigint FROM stc WHERE state = 'later'),
        'seen', (SELECT coalesce(sum(n), 0)::bigint FROM stc WHERE state = 'seen'),
        'adopted', (SELECT coalesce(sum(n), 0)::bigint FROM stc WHERE state = 'adopted'),
        'mine', (SELECT coalesce(sum(own), 0)::bigint FROM allc)),
      'char_counts', (SELECT coalesce(jsonb_object_agg(t.ckey, t.n), '{}'::jsonb) FROM tabc t WHERE t.ckey IS NOT NULL AND t.n > 0),
      'total', (SELECT coalesce(sum(t.n), 0)::bigint FROM tabc t WHERE t.ckey IS NULL OR NOT (t.ckey = ANY (coalesce($6, '{}'::text[])))),
      'unfiltered_total', (SELECT coalesce(sum(t.n), 0)::bigint FROM tabc t))$q$,
    toravel_admin.state_keys(p_kind), toravel_admin.kept_counts(p_kind), toravel_admin.rendered_rows(cand), toravel_admin.state_counts(p_kind))
  INTO result
  USING auth.uid(), tab, p_sort, greatest(1, least(coalesce(p_limit, 30), 100)), greatest(0, coalesce(p_offset, 0)), p_excluded, p_names;
  RETURN result;
END
$fn$;

CREATE OR REPLACE FUNCTION toravel_admin.feed_unread(p_kind text) RETURNS integer
LANGUAGE plpgsql STABLE SET jit = off AS $fn$
DECLARE
  n integer;
BEGIN
  EXECUTE format($q$
    WITH st AS MATERIALIZED (%2$s), stc AS (%3$s)
    SELECT ((SELECT coalesce(sum(c.others), 0) FROM (%1$s) c) - (SELECT coalesce(sum(c.n), 0) FROM stc c))::integer$q$,
    toravel_admin.kept_counts(p_kind), toravel_admin.state_keys(p_kind), toravel_admin.state_counts(p_kind))
  INTO n USING auth.uid();
  RETURN n;
END
$fn$;

DO $do$
DECLARE
  f record;
BEGIN
  FOR f IN SELECT p.oid::regprocedure AS sig FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname = 'toravel_admin'
             AND p.proname IN ('counted_kind', 'count_item', 'count_item_change', 'count_withdrawal', 'count_sharing_change', 'recount_feeds', 'recount_feeds_after_truncate', 'kept_counts', 'state_keys', 'state_counts',
                               'feed_page', 'feed_unread')
  LOOP
    EXECUTE format('REVOKE ALL ON FUNCTION %s FROM PUBLIC', f.sig);
  END LOOP;
END
$do$;
