-- Sharing turned off is not sharing: the feeds, lists, counts and rankings serve a user's items
-- (and with them the user's display name) only while the owner's sharing flags are on:
-- share_notes for notes, key points, drills, combos, clips, My Focus items and sidestep levels;
-- share_qc for the quick-check moves; share_cards for the moves on cards and in My Focus. Turning a
-- flag off takes the items out at once; turning it on brings them back. The check for withdrawn
-- adoptions still knows such items as standing (the owner may share them again), so adopters keep
-- their copies.

CREATE OR REPLACE VIEW toravel_admin.items_move AS
  SELECT m.id::text AS id, m.user_id, m.char_id, m.created_at, m.updated_at,
         jsonb_build_object('wavu_id', m.wavu_id, 'char_id', m.char_id, 'note', m.text, 'refs', m.refs) AS fields
    FROM public.contrib_move_notes m WHERE m.note_id <> '' AND coalesce(m.text, '') <> ''
      AND EXISTS (SELECT 1 FROM public.community_prefs sp WHERE sp.user_id = m.user_id AND sp.share_notes);
CREATE OR REPLACE VIEW toravel_admin.items_matchup AS
  SELECT m.id::text AS id, m.user_id, m.char_id, m.created_at, m.updated_at,
         jsonb_build_object('char_id', m.char_id, 'note', m.text, 'refs', m.refs) AS fields
    FROM public.contrib_matchup_notes m WHERE coalesce(m.text, '') <> '' AND m.char_id IS NOT NULL
      AND EXISTS (SELECT 1 FROM public.community_prefs sp WHERE sp.user_id = m.user_id AND sp.share_notes);
CREATE OR REPLACE VIEW toravel_admin.items_summary_item AS
  SELECT s.id::text AS id, s.user_id, s.char_id, s.created_at, s.updated_at,
         jsonb_build_object('char_id', s.char_id, 'card_label', s.card_label, 'note', s.text, 'refs', s.refs) AS fields
    FROM public.contrib_card_summary_items s WHERE coalesce(s.text, '') <> ''
      AND EXISTS (SELECT 1 FROM public.community_prefs sp WHERE sp.user_id = s.user_id AND sp.share_notes);
CREATE OR REPLACE VIEW toravel_admin.items_summary_card AS
  SELECT s.id::text AS id, s.user_id, s.char_id, s.created_at, s.updated_at,
         jsonb_build_object('char_id', s.char_id, 'card_label', s.card_label, 'note', s.text, 'refs', s.refs) AS fields
    FROM public.contrib_card_summaries s WHERE coalesce(s.text, '') <> ''
      AND EXISTS (SELECT 1 FROM public.community_prefs sp WHERE sp.user_id = s.user_id AND sp.share_notes);
CREATE OR REPLACE VIEW toravel_admin.items_summary AS
  SELECT * FROM toravel_admin.items_summary_item UNION ALL SELECT * FROM toravel_admin.items_summary_card;
CREATE OR REPLACE VIEW toravel_admin.items_practice AS
  SELECT p.id::text AS id, p.user_id, p.char_id, p.created_at, p.updated_at,
         jsonb_build_object('name', p.name, 'memo', p.memo, 'char_id', p.char_id, 'your_char_id', p.your_char_id, 'label', p.label, 'refs', p.refs) AS fields
    FROM public.contrib_practice_items p WHERE coalesce(p.name, '') <> ''
      AND EXISTS (SELECT 1 FROM public.community_prefs sp WHERE sp.user_id = p.user_id AND sp.share_notes);
CREATE OR REPLACE VIEW toravel_admin.items_combo AS
  SELECT c.id::text AS id, c.user_id, c.char_id, c.created_at, c.updated_at,
         jsonb_build_object('char_id', c.char_id, 'name', c.name, 'recipe', c.recipe, 'note', c.note, 'starters', c.starters, 'refs', c.refs) AS fields
    FROM public.contrib_combos c WHERE coalesce(c.name, '') <> '' AND coalesce(c.recipe, '') <> '' AND c.char_id IS NOT NULL
      AND EXISTS (SELECT 1 FROM public.community_prefs sp WHERE sp.user_id = c.user_id AND sp.share_notes);
CREATE OR REPLACE VIEW toravel_admin.items_clip AS
  SELECT c.id::text AS id, c.user_id, c.char_id, c.created_at, c.updated_at,
         jsonb_build_object('char_id', c.char_id, 'game_id', c.game_id, 'platform', c.platform, 'source_key', c.source_key, 'url', c.url,
                            'note', c.note, 'title', c.title, 'src_author', c.src_author) AS fields
    FROM public.contrib_clips c WHERE coalesce(c.url, '') <> '' AND c.char_id IS NOT NULL
      AND EXISTS (SELECT 1 FROM public.community_prefs sp WHERE sp.user_id = c.user_id AND sp.share_notes);
CREATE OR REPLACE VIEW toravel_admin.items_focus AS
  SELECT f.id::text AS id, f.user_id, f.char_id, f.created_at, f.updated_at,
         jsonb_build_object('char_id', f.char_id, 'game_id', f.game_id, 'text', f.text, 'refs', f.refs) AS fields
    FROM public.contrib_focus f WHERE coalesce(f.text, '') <> ''
      AND EXISTS (SELECT 1 FROM public.community_prefs sp WHERE sp.user_id = f.user_id AND sp.share_notes);
REVOKE ALL ON toravel_admin.items_move, toravel_admin.items_matchup, toravel_admin.items_summary_item, toravel_admin.items_summary_card, toravel_admin.items_summary,
  toravel_admin.items_practice, toravel_admin.items_combo, toravel_admin.items_clip, toravel_admin.items_focus FROM PUBLIC;

-- Every item's community id, shared or not.
CREATE OR REPLACE VIEW toravel_admin.all_item_ids AS
  SELECT id::text AS id FROM public.contrib_move_notes UNION ALL SELECT id::text FROM public.contrib_matchup_notes
  UNION ALL SELECT id::text FROM public.contrib_card_summaries UNION ALL SELECT id::text FROM public.contrib_card_summary_items
  UNION ALL SELECT id::text FROM public.contrib_practice_items UNION ALL SELECT id::text FROM public.contrib_combos
  UNION ALL SELECT id::text FROM public.contrib_clips UNION ALL SELECT id::text FROM public.contrib_focus;
REVOKE ALL ON toravel_admin.all_item_ids FROM PUBLIC;

CREATE OR REPLACE FUNCTION public.community_notes_blocked(p_ids text[])
RETURNS TABLE (id text)
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
  PERFORM toravel_admin.check_list(p_ids, 10000, 64, 'p_ids');
  RETURN QUERY SELECT g.id FROM unnest(coalesce(p_ids, '{}'::text[])) AS g(id)
   WHERE EXISTS (SELECT 1 FROM public.community_blocked_notes b WHERE b.note_id = g.id)
      OR NOT EXISTS (SELECT 1 FROM toravel_admin.all_item_ids i WHERE i.id = g.id);
END
$$;

-- Card moves by the flag of the list asked for.
CREATE OR REPLACE FUNCTION toravel_admin.card_moves(p_char_id text, p_kind text)
RETURNS TABLE (user_id uuid, card_label text, wavu_id text)
LANGUAGE sql STABLE AS $$
  SELECT m.user_id, m.card_label, m.wavu_id FROM public.contrib_moves m
    JOIN public.community_prefs sp ON sp.user_id = m.user_id
   WHERE m.char_id = p_char_id AND m.user_id IS DISTINCT FROM auth.uid()
     AND CASE coalesce(p_kind, 'card') WHEN 'qc' THEN m.pinned AND sp.share_qc WHEN 'pinned' THEN m.pinned AND sp.share_qc
           WHEN 'focus' THEN m.focused AND sp.share_cards WHEN 'focused' THEN m.focused AND sp.share_cards ELSE sp.share_cards END
$$;

-- Key-point items marked for quick check or My Focus.
CREATE OR REPLACE FUNCTION toravel_admin.summary_marked(p_char_id text, p_kind text)
RETURNS TABLE (id text, card_label text, note text, refs jsonb, created_at timestamptz, adopt_count integer, mine boolean, author text)
LANGUAGE sql STABLE AS $$
  SELECT s.id::text, s.card_label, s.text, s.refs, s.created_at,
         (SELECT count(*)::integer FROM public.contrib_note_adoptions a WHERE a.note_id = s.id::text),
         false, nullif(btrim(p.display_name), '')
    FROM public.contrib_card_summary_items s JOIN public.community_prefs p ON p.user_id = s.user_id AND p.share_notes
   WHERE s.char_id = p_char_id AND coalesce(s.text, '') <> '' AND s.user_id IS DISTINCT FROM auth.uid()
     AND CASE WHEN p_kind IN ('focus', 'focused') THEN s.focused ELSE s.pinned END
     AND NOT EXISTS (SELECT 1 FROM public.community_blocked_notes b WHERE b.note_id = s.id::text)
$$;

-- Sidestep levels.
CREATE OR REPLACE FUNCTION public.community_move_steps(p_wavu_id text)
RETURNS TABLE (side text, lvl text, n integer)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT x.side, x.lvl, count(*)::integer FROM (
    SELECT 'l'::text AS side, s.dir_l AS lvl FROM public.contrib_move_steps s JOIN public.community_prefs sp ON sp.user_id = s.user_id AND sp.share_notes
     WHERE s.wavu_id = p_wavu_id AND s.dir_l IS NOT NULL AND s.user_id IS DISTINCT FROM auth.uid()
    UNION ALL
    SELECT 'r', s.dir_r FROM public.contrib_move_steps s JOIN public.community_prefs sp ON sp.user_id = s.user_id AND sp.share_notes
     WHERE s.wavu_id = p_wavu_id AND s.dir_r IS NOT NULL AND s.user_id IS DISTINCT FROM auth.uid()
  ) x GROUP BY x.side, x.lvl ORDER BY x.side, x.lvl
$$;
CREATE OR REPLACE FUNCTION public.community_move_steps_count(p_wavu_id text)
RETURNS integer LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT count(*)::integer FROM public.contrib_move_steps s JOIN public.community_prefs sp ON sp.user_id = s.user_id AND sp.share_notes
   WHERE s.wavu_id = p_wavu_id AND s.user_id IS DISTINCT FROM auth.uid()
$$;
CREATE OR REPLACE FUNCTION public.community_move_steps_total() RETURNS integer
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT count(*)::integer FROM public.contrib_move_steps s JOIN public.community_prefs sp ON sp.user_id = s.user_id AND sp.share_notes
$$;
