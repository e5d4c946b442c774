-- The reader's own states (adopted, later, seen) on other users' live shared items, kept per item
-- with the item's kind, game and character, and counted per kind, game, character and state. A feed page or unread count joined every read state
-- and adoption of the caller to the kind's whole table on each call; it now reads the caller's
-- kept counts (and, for a page of the later, seen or adopted tab, the marks of that kind). A mark is worked out again whenever anything it depends on
-- changes: the read state, the adoption, the item (its fields, character, game, owner, removal),
-- its withdrawal, or its owner's sharing flag.

CREATE TABLE IF NOT EXISTS toravel_admin.feed_state_marks (
  user_id uuid NOT NULL,
  note_id text NOT NULL,
  kind text NOT NULL,
  game_id text NOT NULL,
  char_id text,
  state text NOT NULL,
  PRIMARY KEY (user_id, note_id)
);
CREATE INDEX IF NOT EXISTS feed_state_marks_kind ON toravel_admin.feed_state_marks (user_id, kind, game_id) INCLUDE (char_id, state, note_id);
-- The marks counted per reader, kind, game, character and state.
CREATE TABLE IF NOT EXISTS toravel_admin.feed_state_counts (
  user_id uuid NOT NULL,
  kind text NOT NULL,
  game_id text NOT NULL,
  char_id text,
  state text NOT NULL,
  n bigint NOT NULL,
  CONSTRAINT feed_state_counts_key UNIQUE NULLS NOT DISTINCT (user_id, kind, game_id, char_id, state)
);
REVOKE ALL ON toravel_admin.feed_state_marks, toravel_admin.feed_state_counts FROM PUBLIC;
-- The readers of one item, for item-side changes.
CREATE INDEX IF NOT EXISTS note_user_state_note ON public.note_user_state (note_id);

-- The stored row of the item a community id names, with its table (no row when there is none).
CREATE OR REPLACE FUNCTION toravel_admin.item_row(p_id text) RETURNS TABLE (tbl text, r jsonb)
LANGUAGE sql STABLE AS $$
  SELECT 'contrib_move_notes', to_jsonb(x) FROM public.contrib_move_notes x WHERE x.id::text = p_id
  UNION ALL SELECT 'contrib_matchup_notes', to_jsonb(x) FROM public.contrib_matchup_notes x WHERE x.id::text = p_id
  UNION ALL SELECT 'contrib_card_summaries', to_jsonb(x) FROM public.contrib_card_summaries x WHERE x.id::text = p_id
  UNION ALL SELECT 'contrib_card_summary_items', to_jsonb(x) FROM public.contrib_card_summary_items x WHERE x.id::text = p_id
  UNION ALL SELECT 'contrib_practice_items', to_jsonb(x) FROM public.contrib_practice_items x WHERE x.id::text = p_id
  UNION ALL SELECT 'contrib_combos', to_jsonb(x) FROM public.contrib_combos x WHERE x.id::text = p_id
  UNION ALL SELECT 'contrib_clips', to_jsonb(x) FROM public.contrib_clips x WHERE x.id::text = p_id
  UNION ALL SELECT 'contrib_focus', to_jsonb(x) FROM public.contrib_focus x WHERE x.id::text = p_id
$$;

-- Works out one user's mark on one item from what is stored now. The lock orders it against any
-- other change of the same pair, so the last one to run sees every committed change before it.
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
  -- One of 1,024 locks per pair, so a large change (sharing turned off, a bulk write) holds a
  -- bounded number of locks.
  PERFORM pg_advisory_xact_lock(81, hashtext(p_uid::text || ' ' || p_note) & 1023);
  DELETE FROM toravel_admin.feed_state_marks m WHERE m.user_id = p_uid AND m.note_id = p_note
    RETURNING m.kind, m.game_id, m.char_id, m.state INTO gone;
  IF FOUND THEN
    UPDATE toravel_admin.feed_state_counts c SET n = c.n - 1
     WHERE c.user_id = p_uid AND c.kind = gone.kind AND c.game_id = gone.game_id AND c.char_id IS NOT DISTINCT FROM gone.char_id AND c.state = gone.state;
    DELETE FROM toravel_admin.feed_state_counts c
     WHERE c.user_id = p_uid AND c.kind = gone.kind AND c.game_id = gone.game_id AND c.char_id IS NOT DISTINCT FROM gone.char_id AND c.state = gone.state AND c.n <= 0;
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
  INSERT INTO toravel_admin.feed_state_marks (user_id, note_id, kind, game_id, char_id, state)
  VALUES (p_uid, p_note, k, coalesce(it.r ->> 'game_id', ''), it.r ->> 'char_id', st);
  INSERT INTO toravel_admin.feed_state_counts AS c (user_id, kind, game_id, char_id, state, n)
  VALUES (p_uid, k, coalesce(it.r ->> 'game_id', ''), it.r ->> 'char_id', st, 1)
  ON CONFLICT ON CONSTRAINT feed_state_counts_key DO UPDATE SET n = c.n + 1;
END
$$;

-- Every reader's mark on one item.
CREATE OR REPLACE FUNCTION toravel_admin.refresh_marks_of(p_note text) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
  u uuid;
BEGIN
  FOR u IN SELECT s.user_id FROM public.note_user_state s WHERE s.note_id = p_note
           UNION SELECT a.adopter_uid FROM public.contrib_note_adoptions a WHERE a.note_id = p_note LOOP
    PERFORM toravel_admin.refresh_mark(u, p_note);
  END LOOP;
END
$$;

CREATE OR REPLACE FUNCTION toravel_admin.mark_state_change() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  o jsonb := CASE WHEN TG_OP <> 'INSERT' THEN to_jsonb(OLD) END;
  n jsonb := CASE WHEN TG_OP <> 'DELETE' THEN to_jsonb(NEW) END;
  who text := CASE WHEN TG_TABLE_NAME = 'contrib_note_adoptions' THEN 'adopter_uid' ELSE 'user_id' END;
BEGIN
  IF o IS NOT NULL THEN
    PERFORM toravel_admin.refresh_mark((o ->> who)::uuid, o ->> 'note_id');
  END IF;
  IF n IS NOT NULL AND (o IS NULL OR o ->> who IS DISTINCT FROM n ->> who OR o ->> 'note_id' IS DISTINCT FROM n ->> 'note_id') THEN
    PERFORM toravel_admin.refresh_mark((n ->> who)::uuid, n ->> 'note_id');
  END IF;
  RETURN NULL;
END
$$;
DROP TRIGGER IF EXISTS feed_marks ON public.note_user_state;
CREATE TRIGGER feed_marks AFTER INSERT OR UPDATE OR DELETE ON public.note_user_state FOR EACH ROW EXECUTE FUNCTION toravel_admin.mark_state_change();
DROP TRIGGER IF EXISTS feed_marks ON public.contrib_note_adoptions;
CREATE TRIGGER feed_marks AFTER INSERT OR UPDATE OR DELETE ON public.contrib_note_adoptions FOR EACH ROW EXECUTE FUNCTION toravel_admin.mark_state_change();

-- Item side: an item written, changed or removed, a withdrawal or its lifting.
CREATE OR REPLACE FUNCTION toravel_admin.mark_item_change() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  o jsonb := CASE WHEN TG_OP <> 'INSERT' THEN to_jsonb(OLD) END;
  n jsonb := CASE WHEN TG_OP <> 'DELETE' THEN to_jsonb(NEW) END;
  key text := CASE WHEN TG_TABLE_NAME = 'community_blocked_notes' THEN 'note_id' ELSE 'id' END;
BEGIN
  IF TG_OP = 'UPDATE' AND key = 'id' AND toravel_admin.counted_kind(TG_TABLE_NAME, o) IS NOT DISTINCT FROM toravel_admin.counted_kind(TG_TABLE_NAME, n)
     AND o ->> 'game_id' IS NOT DISTINCT FROM n ->> 'game_id' AND o ->> 'char_id' IS NOT DISTINCT FROM n ->> 'char_id'
     AND o ->> 'user_id' IS NOT DISTINCT FROM n ->> 'user_id' AND o ->> 'id' IS NOT DISTINCT FROM n ->> 'id' THEN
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

-- Sharing turned on or off: every reader's marks on the owner's items.
CREATE OR REPLACE FUNCTION toravel_admin.mark_sharing_change() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  was boolean := TG_OP <> 'INSERT' AND coalesce(OLD.share_notes, false);
  now_on boolean := TG_OP <> 'DELETE' AND coalesce(NEW.share_notes, false);
  uid uuid := CASE WHEN TG_OP = 'DELETE' THEN OLD.user_id ELSE NEW.user_id END;
  t record;
  id text;
BEGIN
  IF was = now_on THEN
    RETURN NULL;
  END IF;
  FOR t IN SELECT tbl FROM toravel_admin.item_tables() LOOP
    FOR id IN EXECUTE format('SELECT x.id::text FROM public.%I x WHERE x.user_id = $1', t.tbl) USING uid LOOP
      PERFORM toravel_admin.refresh_marks_of(id);
    END LOOP;
  END LOOP;
  RETURN NULL;
END
$$;

DO $do$
DECLARE
  t record;
BEGIN
  FOR t IN SELECT tbl FROM toravel_admin.item_tables() UNION ALL VALUES ('community_blocked_notes') LOOP
    EXECUTE format('DROP TRIGGER IF EXISTS feed_marks ON public.%I', t.tbl);
    EXECUTE format('CREATE TRIGGER feed_marks AFTER INSERT OR UPDATE OR DELETE ON public.%I FOR EACH ROW EXECUTE FUNCTION toravel_admin.mark_item_change()', t.tbl);
  END LOOP;
  FOR t IN VALUES ('note_user_state'), ('contrib_note_adoptions') LOOP
    EXECUTE format('DROP TRIGGER IF EXISTS feed_recount ON public.%I', t.column1);
    EXECUTE format('CREATE TRIGGER feed_recount AFTER TRUNCATE ON public.%I FOR EACH STATEMENT EXECUTE FUNCTION toravel_admin.recount_feeds_after_truncate()', t.column1);
  END LOOP;
END
$do$;
DROP TRIGGER IF EXISTS feed_marks ON public.community_prefs;
CREATE TRIGGER feed_marks AFTER INSERT OR DELETE OR UPDATE OF share_notes ON public.community_prefs FOR EACH ROW EXECUTE FUNCTION toravel_admin.mark_sharing_change();

-- The marks join the counts in the full recount (also run after a TRUNCATE).
CREATE OR REPLACE FUNCTION toravel_admin.recount_marks() RETURNS void
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $fn$
DECLARE
  p record;
BEGIN
  LOCK TABLE toravel_admin.feed_state_marks, toravel_admin.feed_state_counts IN EXCLUSIVE MODE;
  DELETE FROM toravel_admin.feed_state_marks;
  DELETE FROM toravel_admin.feed_state_counts;
  FOR p IN SELECT s.user_id, s.note_id FROM public.note_user_state s WHERE s.seen_at IS NOT NULL OR s.later
           UNION SELECT a.adopter_uid, a.note_id FROM public.contrib_note_adoptions a LOOP
    PERFORM toravel_admin.refresh_mark(p.user_id, p.note_id);
  END LOOP;
END
$fn$;
CREATE OR REPLACE FUNCTION toravel_admin.recount_feeds_after_truncate() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
BEGIN
  PERFORM toravel_admin.recount_feeds();
  PERFORM toravel_admin.recount_marks();
  RETURN NULL;
END
$$;
SELECT toravel_admin.recount_marks();

-- The caller's ($1) marks of one kind in the request's game.
CREATE OR REPLACE FUNCTION toravel_admin.state_keys(p_kind text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT format($q$
    SELECT m.note_id AS id, m.char_id, m.state FROM toravel_admin.feed_state_marks m
     WHERE m.user_id = $1 AND m.kind = %L AND m.game_id = (SELECT toravel_admin.request_game())$q$, p_kind)
$$;

-- The caller's marks of one kind per character and state, kept (st is not read for them).
CREATE OR REPLACE FUNCTION toravel_admin.state_counts(p_kind text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT format($q$
    SELECT c.char_id, c.state, c.n FROM toravel_admin.feed_state_counts c
     WHERE c.user_id = $1 AND c.kind = %L AND c.game_id = (SELECT toravel_admin.request_game())$q$, p_kind)
$$;

DO $do$
DECLARE
  f record;
BEGIN
  FOR f IN SELECT p.oid::regprocedure AS sig FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname = 'toravel_admin'
             AND p.proname IN ('item_row', 'refresh_mark', 'refresh_marks_of', 'mark_state_change', 'mark_item_change', 'mark_sharing_change',
                               'recount_marks', 'recount_feeds_after_truncate', 'state_keys', 'state_counts')
  LOOP
    EXECUTE format('REVOKE ALL ON FUNCTION %s FROM PUBLIC', f.sig);
  END LOOP;
END
$do$;
