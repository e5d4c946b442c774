-- Times the service keeps, and bounds on what one request may store or fetch.
--   * created_at and updated_at of the community rows are the service's clock, not the writer's:
--     a row's place in the newest-first feeds cannot be forged, and created_at never changes.
--     Writes by the service itself (service_role, the owner) keep what they give.
--     The backup rows keep the writer's updated_at: it is the devices' shared change stamp that
--     their conditional updates compare, and only its owner ever reads it.
--   * Every text and jsonb column has a length or size bound; the texts the pages cut before
--     sending are bound at those cuts. Rows stored before these bounds stay (NOT VALID); any new
--     write is checked.
--   * game_id holds only the games of the builds.
--   * The full feed lists hand out at most 100 rows a call, the lists of one card at most 200.

-- ---------------------------------------------------------------- times
CREATE OR REPLACE FUNCTION toravel_admin.stamp_created_updated() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
  IF current_user NOT IN ('anon', 'authenticated') THEN
    RETURN NEW;
  END IF;
  IF TG_OP = 'INSERT' THEN
    NEW.created_at := now();
  ELSE
    NEW.created_at := OLD.created_at;
  END IF;
  NEW.updated_at := now();
  RETURN NEW;
END
$$;

CREATE OR REPLACE FUNCTION toravel_admin.stamp_updated() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
  IF current_user IN ('anon', 'authenticated') THEN
    NEW.updated_at := now();
  END IF;
  RETURN NEW;
END
$$;

CREATE OR REPLACE FUNCTION toravel_admin.stamp_created() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
  IF current_user NOT IN ('anon', 'authenticated') THEN
    RETURN NEW;
  END IF;
  IF TG_OP = 'INSERT' THEN
    NEW.created_at := now();
  ELSE
    NEW.created_at := OLD.created_at;
  END IF;
  RETURN NEW;
END
$$;

DO $do$
DECLARE
  t record;
BEGIN
  FOR t IN SELECT * FROM (VALUES
    ('contrib_move_notes', 'stamp_created_updated'),
    ('contrib_matchup_notes', 'stamp_created_updated'),
    ('contrib_card_summaries', 'stamp_created_updated'),
    ('contrib_card_summary_items', 'stamp_created_updated'),
    ('contrib_practice_items', 'stamp_created_updated'),
    ('contrib_combos', 'stamp_created_updated'),
    ('contrib_clips', 'stamp_created_updated'),
    ('contrib_focus', 'stamp_created_updated'),
    ('contrib_moves', 'stamp_updated'),
    ('contrib_move_steps', 'stamp_updated'),
    ('note_user_state', 'stamp_updated'),
    ('community_prefs', 'stamp_updated'),
    ('contrib_note_adoptions', 'stamp_created')
  ) AS v(tbl, fn)
  LOOP
    EXECUTE format('DROP TRIGGER IF EXISTS service_times ON public.%I', t.tbl);
    EXECUTE format('CREATE TRIGGER service_times BEFORE INSERT OR UPDATE ON public.%I FOR EACH ROW EXECUTE FUNCTION toravel_admin.%I()', t.tbl, t.fn);
  END LOOP;
END
$do$;
REVOKE ALL ON FUNCTION toravel_admin.stamp_created_updated(), toravel_admin.stamp_updated(), toravel_admin.stamp_created() FROM PUBLIC;

-- ---------------------------------------------------------------- bounds
-- Caps for the texts the pages do not cut: ids and keys 200, character ids 64, card labels and
-- drill labels 200, languages 16, clip addresses 2048, titles 2000, authors and source keys 200,
-- platforms 32, device labels 200; reference lists 200 entries and 64 KiB, combo starters 64
-- entries and 16 KiB; a backup document 16 MiB.
CREATE OR REPLACE FUNCTION toravel_admin.add_bound(tbl text, name text, expr text) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_constraint WHERE conrelid = format('public.%I', tbl)::regclass AND conname = name) THEN
    EXECUTE format('ALTER TABLE public.%I ADD CONSTRAINT %I CHECK (%s) NOT VALID', tbl, name, expr);
  END IF;
END
$$;

DO $do$
DECLARE
  b record;
  refs_ok constant text := 'refs IS NULL OR (jsonb_typeof(refs) = ''array'' AND jsonb_array_length(refs) <= 200 AND octet_length(refs::text) <= 65536)';
BEGIN
  FOR b IN SELECT * FROM (VALUES
    ('contrib_moves', 'size', 'char_length(char_id) <= 64 AND char_length(card_label) <= 200 AND char_length(wavu_id) <= 200'),
    ('contrib_move_notes', 'size', 'char_length(note_id) <= 200 AND char_length(wavu_id) <= 200 AND char_length(char_id) <= 64 AND char_length(text) <= 200 AND char_length(lang) <= 16'),
    ('contrib_matchup_notes', 'size', 'char_length(note_id) <= 200 AND char_length(char_id) <= 64 AND char_length(text) <= 1000 AND char_length(lang) <= 16'),
    ('contrib_card_summaries', 'size', 'char_length(char_id) <= 64 AND char_length(card_label) <= 200 AND char_length(text) <= 1000 AND char_length(lang) <= 16'),
    ('contrib_card_summary_items', 'size', 'char_length(item_id) <= 200 AND char_length(char_id) <= 64 AND char_length(card_label) <= 200 AND char_length(text) <= 1000 AND char_length(lang) <= 16'),
    ('contrib_move_steps', 'size', 'char_length(wavu_id) <= 200'),
    ('contrib_practice_items', 'size', 'char_length(item_id) <= 200 AND char_length(name) <= 120 AND char_length(memo) <= 500 AND char_length(char_id) <= 64 AND char_length(your_char_id) <= 64 AND char_length(label) <= 200 AND char_length(lang) <= 16'),
    ('contrib_combos', 'size', 'char_length(combo_id) <= 200 AND char_length(char_id) <= 64 AND char_length(name) <= 60 AND char_length(recipe) <= 500 AND char_length(note) <= 300 AND char_length(lang) <= 16'),
    ('contrib_combos', 'starters', 'starters IS NULL OR (jsonb_typeof(starters) = ''array'' AND jsonb_array_length(starters) <= 64 AND octet_length(starters::text) <= 16384)'),
    ('contrib_clips', 'size', 'char_length(clip_id) <= 200 AND char_length(char_id) <= 64 AND char_length(platform) <= 32 AND char_length(source_key) <= 200 AND char_length(url) <= 2048 AND char_length(note) <= 300 AND char_length(title) <= 2000 AND char_length(src_author) <= 200 AND char_length(lang) <= 16'),
    ('contrib_clips', 'game', 'game_id IN (''tekken8'', ''sf6'')'),
    ('contrib_focus', 'size', 'char_length(focus_id) <= 200 AND char_length(char_id) <= 64 AND char_length(text) <= 500 AND char_length(lang) <= 16'),
    ('contrib_focus', 'game', 'game_id IN (''tekken8'', ''sf6'')'),
    ('contrib_note_adoptions', 'size', 'char_length(note_id) <= 64'),
    ('note_user_state', 'size', 'char_length(note_id) <= 64'),
    ('backups', 'size', 'char_length(device) <= 200 AND (data IS NULL OR octet_length(data::text) <= 16777216)'),
    ('game_backups', 'size', 'char_length(device) <= 200 AND (data IS NULL OR octet_length(data::text) <= 16777216)'),
    ('game_backups', 'game', 'game_id IN (''tekken8'', ''sf6'')')
  ) AS v(tbl, what, expr)
  LOOP
    PERFORM toravel_admin.add_bound(b.tbl, b.tbl || '_' || b.what, b.expr);
  END LOOP;
  -- Named so that a rejection names refs: the pages then send the batch again without them.
  FOR b IN SELECT unnest(ARRAY['contrib_move_notes', 'contrib_matchup_notes', 'contrib_card_summaries', 'contrib_card_summary_items',
                               'contrib_practice_items', 'contrib_combos', 'contrib_focus']) AS tbl
  LOOP
    PERFORM toravel_admin.add_bound(b.tbl, b.tbl || '_size_refs_check', refs_ok);
  END LOOP;
END
$do$;
REVOKE ALL ON FUNCTION toravel_admin.add_bound(text, text, text) FROM PUBLIC;

-- ---------------------------------------------------------------- page limits
CREATE OR REPLACE FUNCTION toravel_admin.feed_list(p_kind text, p_char_id text, p_sort text, p_limit integer, p_offset integer)
RETURNS jsonb LANGUAGE plpgsql STABLE SET jit = off AS $fn$
DECLARE
  result jsonb;
BEGIN
  EXECUTE 'SELECT ' || toravel_admin.rendered_rows(toravel_admin.newest_candidates(p_kind,
      'i.user_id IS DISTINCT FROM $1 AND ($2::text IS NULL OR i.char_id = $2)'
      || ' AND NOT EXISTS (SELECT 1 FROM public.community_blocked_notes b WHERE b.note_id = i.id)',
      coalesce(p_sort = 'adopted', false)))
  INTO result
  USING auth.uid(), p_char_id, p_sort, greatest(1, least(coalesce(p_limit, 30), 100)), greatest(0, coalesce(p_offset, 0));
  RETURN result;
END
$fn$;
REVOKE ALL ON FUNCTION toravel_admin.feed_list(text, text, text, integer, integer) FROM PUBLIC;

CREATE OR REPLACE FUNCTION public.community_card_summaries(p_char_id text, p_card_label text, p_lang text DEFAULT NULL) RETURNS jsonb
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT coalesce(jsonb_agg(jsonb_build_object('id', t.id, 'card_label', t.fields ->> 'card_label', 'note', t.fields ->> 'note', 'refs', t.fields -> 'refs',
           'created_at', t.created_at, 'updated_at', t.updated_at, 'adopt_count', t.adopt_count, 'mine', t.mine, 'author', t.author)
         ORDER BY t.adopt_count DESC, t.created_at DESC, t.id), '[]'::jsonb)
    FROM (SELECT * FROM toravel_admin.feed_items('summary', auth.uid()) t
           WHERE t.char_id = p_char_id AND t.fields ->> 'card_label' = p_card_label AND NOT t.mine
           ORDER BY t.adopt_count DESC, t.created_at DESC, t.id LIMIT 200) t
$$;
CREATE OR REPLACE FUNCTION public.community_card_summary_marked(p_char_id text, p_kind text DEFAULT 'qc', p_lang text DEFAULT NULL) RETURNS jsonb
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT coalesce(jsonb_agg(to_jsonb(m) ORDER BY m.adopt_count DESC, m.created_at DESC, m.id), '[]'::jsonb)
    FROM (SELECT * FROM toravel_admin.summary_marked(p_char_id, p_kind) m ORDER BY m.adopt_count DESC, m.created_at DESC, m.id LIMIT 200) m
$$;
REVOKE ALL ON FUNCTION public.community_card_summaries(text, text, text), public.community_card_summary_marked(text, text, text) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION public.community_card_summaries(text, text, text), public.community_card_summary_marked(text, text, text) TO anon, authenticated, service_role;
