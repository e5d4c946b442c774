-- Each build's feeds hold that game's items only. Every shared item carries its game (game_id,
-- tekken8 or sf6): the pages name their build's game in the x-toravel-game request header (absent
-- in the TEKKEN 8 build), and an item written without a game of its own takes the request's. Items
-- stored before this carry the game of their character (the two rosters share no name), else
-- TEKKEN 8. Every item view, and so every feed, list, count and total, reads the caller's game.

-- The game of the request: the header as the gateway hands it over, else TEKKEN 8.
CREATE OR REPLACE FUNCTION toravel_admin.request_game() RETURNS text
LANGUAGE sql STABLE AS $$
  SELECT CASE WHEN (nullif(current_setting('request.headers', true), '')::json ->> 'x-toravel-game') = 'sf6' THEN 'sf6' ELSE 'tekken8' END
$$;
REVOKE ALL ON FUNCTION toravel_admin.request_game() FROM PUBLIC;

DO $do$
DECLARE
  t text;
  -- The Street Fighter 6 roster as roster keys (lower case, letters and digits only).
  sf6 constant text[] := ARRAY['luke', 'jamie', 'manon', 'kimberly', 'marisa', 'lily', 'jp', 'juri', 'deejay', 'cammy', 'ryu', 'ehonda',
    'blanka', 'guile', 'ken', 'chunli', 'zangief', 'dhalsim', 'rashid', 'aki', 'ed', 'akuma', 'mbison', 'terry', 'mai', 'elena', 'sagat',
    'cviper', 'alex', 'ingrid', 'yasmine', 'arjun'];
BEGIN
  FOREACH t IN ARRAY ARRAY['contrib_move_notes', 'contrib_matchup_notes', 'contrib_card_summaries', 'contrib_card_summary_items',
                           'contrib_practice_items', 'contrib_combos'] LOOP
    EXECUTE format('ALTER TABLE public.%I ADD COLUMN IF NOT EXISTS game_id text', t);
    EXECUTE format('UPDATE public.%I SET game_id = CASE WHEN toravel_admin.squash(char_id) = ANY ($1) THEN ''sf6'' ELSE ''tekken8'' END WHERE game_id IS NULL', t) USING sf6;
    EXECUTE format('ALTER TABLE public.%I ALTER COLUMN game_id SET NOT NULL', t);
    PERFORM toravel_admin.add_bound(t, t || '_game', 'game_id IN (''tekken8'', ''sf6'')');
  END LOOP;
  FOREACH t IN ARRAY ARRAY['contrib_move_notes', 'contrib_matchup_notes', 'contrib_card_summaries', 'contrib_card_summary_items',
                           'contrib_practice_items', 'contrib_combos', 'contrib_clips', 'contrib_focus'] LOOP
    EXECUTE format('CREATE INDEX IF NOT EXISTS %I ON public.%I (game_id, created_at DESC, (id::text))', t || '_game_newest', t);
  END LOOP;
END
$do$;

-- A new item without a game takes the request's (the pages send none for notes, key points,
-- drills and combos); the rest of the id rule is as before.
CREATE OR REPLACE FUNCTION toravel_admin.keep_item_id() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  k text[];
  withdrawn text;
  -- The caller's role (this runs with the owner's rights, so not current_user).
  caller text := coalesce(nullif(current_setting('role'), 'none'), session_user::text);
BEGIN
  IF TG_OP = 'UPDATE' THEN
    IF NEW.id IS DISTINCT FROM OLD.id AND caller IN ('anon', 'authenticated') THEN
      RAISE EXCEPTION 'the community id of an item cannot be changed' USING ERRCODE = '42501';
    END IF;
    RETURN NEW;
  END IF;
  IF NEW.game_id IS NULL THEN
    NEW.game_id := toravel_admin.request_game();
  END IF;
  SELECT array_agg(to_jsonb(NEW) ->> c ORDER BY o) INTO k FROM unnest(TG_ARGV) WITH ORDINALITY AS u(c, o);
  SELECT b.note_id INTO withdrawn FROM public.community_blocked_notes b
   WHERE b.item_table = TG_TABLE_NAME AND b.owner = NEW.user_id AND b.item_key = k LIMIT 1;
  IF withdrawn IS NOT NULL THEN
    NEW.id := withdrawn::uuid;
  ELSIF caller IN ('anon', 'authenticated') THEN
    NEW.id := gen_random_uuid();
  END IF;
  RETURN NEW;
END
$$;
REVOKE ALL ON FUNCTION toravel_admin.keep_item_id() FROM PUBLIC;

CREATE OR REPLACE VIEW toravel_admin.items_move AS
  SELECT m.id::text AS id, m.user_id, m.char_id, m.created_at, m.updated_at,
         jsonb_build_object('wavu_id', m.wavu_id, 'char_id', m.char_id, 'note', m.text, 'refs', m.refs) AS fields
    FROM public.contrib_move_notes m WHERE m.note_id <> '' AND coalesce(m.text, '') <> ''
      AND EXISTS (SELECT 1 FROM public.community_prefs sp WHERE sp.user_id = m.user_id AND sp.share_notes)
      AND m.game_id = (SELECT toravel_admin.request_game());
CREATE OR REPLACE VIEW toravel_admin.items_matchup AS
  SELECT m.id::text AS id, m.user_id, m.char_id, m.created_at, m.updated_at,
         jsonb_build_object('char_id', m.char_id, 'note', m.text, 'refs', m.refs) AS fields
    FROM public.contrib_matchup_notes m WHERE coalesce(m.text, '') <> '' AND m.char_id IS NOT NULL
      AND EXISTS (SELECT 1 FROM public.community_prefs sp WHERE sp.user_id = m.user_id AND sp.share_notes)
      AND m.game_id = (SELECT toravel_admin.request_game());
CREATE OR REPLACE VIEW toravel_admin.items_summary_item AS
  SELECT s.id::text AS id, s.user_id, s.char_id, s.created_at, s.updated_at,
         jsonb_build_object('char_id', s.char_id, 'card_label', s.card_label, 'note', s.text, 'refs', s.refs) AS fields
    FROM public.contrib_card_summary_items s WHERE coalesce(s.text, '') <> ''
      AND EXISTS (SELECT 1 FROM public.community_prefs sp WHERE sp.user_id = s.user_id AND sp.share_notes)
      AND s.game_id = (SELECT toravel_admin.request_game());
CREATE OR REPLACE VIEW toravel_admin.items_summary_card AS
  SELECT s.id::text AS id, s.user_id, s.char_id, s.created_at, s.updated_at,
         jsonb_build_object('char_id', s.char_id, 'card_label', s.card_label, 'note', s.text, 'refs', s.refs) AS fields
    FROM public.contrib_card_summaries s WHERE coalesce(s.text, '') <> ''
      AND EXISTS (SELECT 1 FROM public.community_prefs sp WHERE sp.user_id = s.user_id AND sp.share_notes)
      AND s.game_id = (SELECT toravel_admin.request_game());
CREATE OR REPLACE VIEW toravel_admin.items_summary AS
  SELECT * FROM toravel_admin.items_summary_item UNION ALL SELECT * FROM toravel_admin.items_summary_card;
CREATE OR REPLACE VIEW toravel_admin.items_practice AS
  SELECT p.id::text AS id, p.user_id, p.char_id, p.created_at, p.updated_at,
         jsonb_build_object('name', p.name, 'memo', p.memo, 'char_id', p.char_id, 'your_char_id', p.your_char_id, 'label', p.label, 'refs', p.refs) AS fields
    FROM public.contrib_practice_items p WHERE coalesce(p.name, '') <> ''
      AND EXISTS (SELECT 1 FROM public.community_prefs sp WHERE sp.user_id = p.user_id AND sp.share_notes)
      AND p.game_id = (SELECT toravel_admin.request_game());
CREATE OR REPLACE VIEW toravel_admin.items_combo AS
  SELECT c.id::text AS id, c.user_id, c.char_id, c.created_at, c.updated_at,
         jsonb_build_object('char_id', c.char_id, 'name', c.name, 'recipe', c.recipe, 'note', c.note, 'starters', c.starters, 'refs', c.refs) AS fields
    FROM public.contrib_combos c WHERE coalesce(c.name, '') <> '' AND coalesce(c.recipe, '') <> '' AND c.char_id IS NOT NULL
      AND EXISTS (SELECT 1 FROM public.community_prefs sp WHERE sp.user_id = c.user_id AND sp.share_notes)
      AND c.game_id = (SELECT toravel_admin.request_game());
CREATE OR REPLACE VIEW toravel_admin.items_clip AS
  SELECT c.id::text AS id, c.user_id, c.char_id, c.created_at, c.updated_at,
         jsonb_build_object('char_id', c.char_id, 'game_id', c.game_id, 'platform', c.platform, 'source_key', c.source_key, 'url', c.url,
                            'note', c.note, 'title', c.title, 'src_author', c.src_author) AS fields
    FROM public.contrib_clips c WHERE coalesce(c.url, '') <> '' AND c.char_id IS NOT NULL
      AND EXISTS (SELECT 1 FROM public.community_prefs sp WHERE sp.user_id = c.user_id AND sp.share_notes)
      AND c.game_id = (SELECT toravel_admin.request_game());
CREATE OR REPLACE VIEW toravel_admin.items_focus AS
  SELECT f.id::text AS id, f.user_id, f.char_id, f.created_at, f.updated_at,
         jsonb_build_object('char_id', f.char_id, 'game_id', f.game_id, 'text', f.text, 'refs', f.refs) AS fields
    FROM public.contrib_focus f WHERE coalesce(f.text, '') <> ''
      AND EXISTS (SELECT 1 FROM public.community_prefs sp WHERE sp.user_id = f.user_id AND sp.share_notes)
      AND f.game_id = (SELECT toravel_admin.request_game());
REVOKE ALL ON toravel_admin.items_move, toravel_admin.items_matchup, toravel_admin.items_summary_item, toravel_admin.items_summary_card, toravel_admin.items_summary,
  toravel_admin.items_practice, toravel_admin.items_combo, toravel_admin.items_clip, toravel_admin.items_focus FROM PUBLIC;
