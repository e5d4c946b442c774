-- Counts that follow people, not rows.
--   * One id space across the kinds: the service gives every new shared item its community id;
--     an id the writer sends is not taken. Ids that an earlier writer placed on rows of two kinds
--     stay with the oldest row; the others get new ids.
--   * Adoptions are recorded only through their procedures, which refuse the caller's own items,
--     missing or withdrawn ones and a kind that is not the item's. Self-adoptions already stored
--     are removed. A user still removes their own adoption directly.
--   * Move rankings count the users who put a move on a card, once each however many labels.

-- ---------------------------------------------------------------- ids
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

DO $do$
DECLARE
  t record;
  d record;
BEGIN
  CREATE TEMP TABLE all_ids (tbl text, id uuid, created_at timestamptz) ON COMMIT DROP;
  FOR t IN SELECT * FROM toravel_admin.item_tables() LOOP
    EXECUTE format('INSERT INTO all_ids SELECT %L, id, created_at FROM public.%I', t.tbl, t.tbl);
  END LOOP;
  FOR d IN SELECT x.tbl, x.id FROM (
             SELECT a.*, row_number() OVER (PARTITION BY a.id ORDER BY a.created_at, a.tbl) AS rn FROM all_ids a
              WHERE a.id IN (SELECT id FROM all_ids GROUP BY id HAVING count(*) > 1)) x
            WHERE x.rn > 1
  LOOP
    EXECUTE format('UPDATE public.%I SET id = gen_random_uuid() WHERE id = $1', d.tbl) USING d.id;
  END LOOP;
END
$do$;

-- ---------------------------------------------------------------- adoptions
REVOKE INSERT, UPDATE ON public.contrib_note_adoptions FROM authenticated;
DELETE FROM public.contrib_note_adoptions a
 WHERE EXISTS (SELECT 1 FROM toravel_admin.community_items i WHERE i.id = a.note_id AND i.user_id = a.adopter_uid);

-- Records the caller's adoption of another user's live item of the kind (the kinds as the pages
-- name them: move, matchup, practice, combo, clip, focus, cardsummary). True when it stands.
CREATE OR REPLACE FUNCTION public.community_mark_adopted(p_note_id text, p_kind text DEFAULT 'move') RETURNS boolean
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  uid uuid := auth.uid();
  item_kind text := CASE WHEN p_kind = 'cardsummary' THEN 'summary' ELSE p_kind END;
BEGIN
  IF uid IS NULL THEN
    RAISE EXCEPTION 'not signed in' USING ERRCODE = '42501';
  END IF;
  IF coalesce(p_kind, '') NOT IN ('move', 'matchup', 'practice', 'combo', 'clip', 'focus', 'cardsummary') THEN
    RAISE EXCEPTION 'unknown note kind %', p_kind USING ERRCODE = '22023';
  END IF;
  IF NOT EXISTS (SELECT 1 FROM toravel_admin.community_items i
                  WHERE i.kind = item_kind AND i.id = p_note_id AND i.user_id <> uid
                    AND NOT EXISTS (SELECT 1 FROM public.community_blocked_notes b WHERE b.note_id = i.id)) THEN
    RETURN false;
  END IF;
  INSERT INTO public.contrib_note_adoptions (adopter_uid, note_id, note_kind) VALUES (uid, p_note_id, p_kind)
    ON CONFLICT (adopter_uid, note_id) DO NOTHING;
  RETURN true;
END
$$;
REVOKE ALL ON FUNCTION public.community_mark_adopted(text, text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION public.community_mark_adopted(text, text) TO authenticated, service_role;

-- ---------------------------------------------------------------- rankings
DROP FUNCTION IF EXISTS public.community_move_ranking(text, text, text, integer);
DROP FUNCTION IF EXISTS toravel_admin.card_moves(text, text);
CREATE FUNCTION toravel_admin.card_moves(p_char_id text, p_kind text)
RETURNS TABLE (user_id uuid, card_label text, wavu_id text)
LANGUAGE sql STABLE AS $$
  SELECT m.user_id, m.card_label, m.wavu_id FROM public.contrib_moves m
   WHERE m.char_id = p_char_id AND m.user_id IS DISTINCT FROM auth.uid()
     AND CASE coalesce(p_kind, 'card') WHEN 'qc' THEN m.pinned WHEN 'pinned' THEN m.pinned WHEN 'focus' THEN m.focused WHEN 'focused' THEN m.focused ELSE true END
$$;
REVOKE ALL ON FUNCTION toravel_admin.card_moves(text, text) FROM PUBLIC;
CREATE FUNCTION public.community_move_ranking(p_char_id text, p_kind text DEFAULT NULL, p_card_label text DEFAULT NULL, p_limit integer DEFAULT 30)
RETURNS TABLE (wavu_id text, cnt integer)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT c.wavu_id, count(DISTINCT c.user_id)::integer FROM toravel_admin.card_moves(p_char_id, p_kind) c
   WHERE p_card_label IS NULL OR c.card_label = p_card_label
   GROUP BY c.wavu_id ORDER BY count(DISTINCT c.user_id) DESC, c.wavu_id LIMIT greatest(1, least(coalesce(p_limit, 30), 200))
$$;
REVOKE ALL ON FUNCTION public.community_move_ranking(text, text, text, integer) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION public.community_move_ranking(text, text, text, integer) TO anon, authenticated, service_role;

-- The procedures over card_moves named its old result; they read the same columns by name.
CREATE OR REPLACE FUNCTION public.community_card_label_counts(p_char_id text)
RETURNS TABLE (card_label text, cnt integer)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT c.card_label, count(*)::integer FROM toravel_admin.card_moves(p_char_id, NULL) c GROUP BY c.card_label ORDER BY count(*) DESC, c.card_label LIMIT 500
$$;
CREATE OR REPLACE FUNCTION public.community_card_move_ranking(p_char_id text, p_kind text DEFAULT NULL, p_limit integer DEFAULT 30)
RETURNS TABLE (card_label text, wavu_id text, cnt integer)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT c.card_label, c.wavu_id, count(DISTINCT c.user_id)::integer FROM toravel_admin.card_moves(p_char_id, p_kind) c
   GROUP BY c.card_label, c.wavu_id ORDER BY count(DISTINCT c.user_id) DESC, c.card_label, c.wavu_id LIMIT greatest(1, least(coalesce(p_limit, 30), 200))
$$;
CREATE OR REPLACE FUNCTION public.community_card_move_count(p_char_id text, p_kind text DEFAULT NULL)
RETURNS integer LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT count(*)::integer FROM toravel_admin.card_moves(p_char_id, p_kind)
$$;
CREATE OR REPLACE FUNCTION public.community_qc_top_cards(p_char_id text)
RETURNS TABLE (card_label text, wavu_id text)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT c.card_label, c.wavu_id FROM toravel_admin.card_moves(p_char_id, 'qc') c
   GROUP BY c.card_label, c.wavu_id ORDER BY count(DISTINCT c.user_id) DESC, c.card_label, c.wavu_id LIMIT 4
$$;
