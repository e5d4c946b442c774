-- Community procedures: the feeds, feed pages and unread counts of the six feed kinds, and the
-- per-move / per-character lists the pages read. All of them read other users' rows past the
-- owner rule (SECURITY DEFINER), take the caller from auth.uid(), leave withdrawn items out, and
-- order newest first. Translation is not offered: every row carries its original text and
-- is_translated false.

-- Every shared item of the feed kinds in one shape: kind, community id, owner, character and the
-- kind's own fields as the pages read them.
CREATE OR REPLACE VIEW toravel_admin.community_items AS
  SELECT 'move'::text AS kind, m.id::text AS id, m.user_id, m.char_id, m.created_at, m.updated_at,
         jsonb_build_object('wavu_id', m.wavu_id, 'char_id', m.char_id, 'note', m.text, 'refs', m.refs) AS fields
    FROM public.contrib_move_notes m WHERE m.note_id <> '' AND coalesce(m.text, '') <> ''
  UNION ALL
  SELECT 'matchup', m.id::text, m.user_id, m.char_id, m.created_at, m.updated_at,
         jsonb_build_object('char_id', m.char_id, 'note', m.text, 'refs', m.refs)
    FROM public.contrib_matchup_notes m WHERE coalesce(m.text, '') <> '' AND m.char_id IS NOT NULL
  UNION ALL
  SELECT 'summary', s.id::text, s.user_id, s.char_id, s.created_at, s.updated_at,
         jsonb_build_object('char_id', s.char_id, 'card_label', s.card_label, 'note', s.text, 'refs', s.refs)
    FROM public.contrib_card_summary_items s WHERE coalesce(s.text, '') <> ''
  UNION ALL
  SELECT 'summary', s.id::text, s.user_id, s.char_id, s.created_at, s.updated_at,
         jsonb_build_object('char_id', s.char_id, 'card_label', s.card_label, 'note', s.text, 'refs', s.refs)
    FROM public.contrib_card_summaries s WHERE coalesce(s.text, '') <> ''
  UNION ALL
  SELECT 'practice', p.id::text, p.user_id, p.char_id, p.created_at, p.updated_at,
         jsonb_build_object('name', p.name, 'memo', p.memo, 'char_id', p.char_id, 'your_char_id', p.your_char_id, 'label', p.label, 'refs', p.refs)
    FROM public.contrib_practice_items p WHERE coalesce(p.name, '') <> ''
  UNION ALL
  SELECT 'combo', c.id::text, c.user_id, c.char_id, c.created_at, c.updated_at,
         jsonb_build_object('char_id', c.char_id, 'name', c.name, 'recipe', c.recipe, 'note', c.note, 'starters', c.starters, 'refs', c.refs)
    FROM public.contrib_combos c WHERE coalesce(c.name, '') <> '' AND coalesce(c.recipe, '') <> '' AND c.char_id IS NOT NULL
  UNION ALL
  SELECT 'clip', c.id::text, c.user_id, c.char_id, c.created_at, c.updated_at,
         jsonb_build_object('char_id', c.char_id, 'game_id', c.game_id, 'platform', c.platform, 'source_key', c.source_key, 'url', c.url,
                            'note', c.note, 'title', c.title, 'src_author', c.src_author)
    FROM public.contrib_clips c WHERE coalesce(c.url, '') <> '' AND c.char_id IS NOT NULL
  UNION ALL
  SELECT 'focus', f.id::text, f.user_id, f.char_id, f.created_at, f.updated_at,
         jsonb_build_object('char_id', f.char_id, 'game_id', f.game_id, 'text', f.text, 'refs', f.refs)
    FROM public.contrib_focus f WHERE coalesce(f.text, '') <> '';
REVOKE ALL ON toravel_admin.community_items FROM PUBLIC;

-- Matches a roster id against display names the way the pages do (case and punctuation ignored).
CREATE OR REPLACE FUNCTION toravel_admin.squash(t text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT lower(regexp_replace(coalesce(t, ''), '[^a-zA-Z0-9]', '', 'g')) $$;

CREATE OR REPLACE FUNCTION toravel_admin.name_of(p_char_id text, p_names text[]) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT coalesce((SELECT n FROM unnest(p_names) AS n WHERE toravel_admin.squash(n) = toravel_admin.squash(p_char_id) LIMIT 1), p_char_id)
$$;

-- The items of one kind with the caller's state, the adoption count and the author's name.
CREATE OR REPLACE FUNCTION toravel_admin.feed_items(p_kind text, p_uid uuid)
RETURNS TABLE (id text, user_id uuid, char_id text, created_at timestamptz, updated_at timestamptz, fields jsonb,
               adopt_count integer, mine boolean, adopted boolean, seen boolean, later boolean, state text, author text)
LANGUAGE sql STABLE AS $$
  SELECT i.id, i.user_id, i.char_id, i.created_at, i.updated_at, i.fields,
         coalesce(a.n, 0)::integer,
         (p_uid IS NOT NULL AND i.user_id = p_uid),
         (ma.note_id IS NOT NULL),
         (s.seen_at IS NOT NULL),
         coalesce(s.later, false),
         CASE WHEN ma.note_id IS NOT NULL THEN 'adopted' WHEN coalesce(s.later, false) THEN 'later'
              WHEN s.seen_at IS NOT NULL THEN 'seen' ELSE 'unread' END,
         nullif(btrim(p.display_name), '')
    FROM toravel_admin.community_items i
    LEFT JOIN (SELECT note_id, count(*) AS n FROM public.contrib_note_adoptions GROUP BY note_id) a ON a.note_id = i.id
    LEFT JOIN public.contrib_note_adoptions ma ON ma.adopter_uid = p_uid AND ma.note_id = i.id
    LEFT JOIN public.note_user_state s ON s.user_id = p_uid AND s.note_id = i.id
    LEFT JOIN public.community_prefs p ON p.user_id = i.user_id
   WHERE i.kind = p_kind
     AND NOT EXISTS (SELECT 1 FROM public.community_blocked_notes b WHERE b.note_id = i.id)
$$;

-- One item as the pages read it: the kind's fields, the common fields and the (absent) translation.
CREATE OR REPLACE FUNCTION toravel_admin.feed_row(f jsonb, p_id text, p_created timestamptz, p_updated timestamptz,
  p_adopt integer, p_mine boolean, p_author text, p_adopted boolean, p_seen boolean, p_later boolean) RETURNS jsonb
LANGUAGE sql IMMUTABLE AS $$
  SELECT f || jsonb_build_object('id', p_id, 'created_at', p_created, 'updated_at', p_updated, 'adopt_count', p_adopt,
    'mine', p_mine, 'author', p_author, 'adopted', p_adopted, 'seen', p_seen, 'later', p_later,
    'is_translated', false, 'original_text', NULL, 'translated_at', NULL, 'glossary_version', NULL)
$$;

-- A list of other users' items, newest first (or most adopted), optionally of one character.
CREATE OR REPLACE FUNCTION toravel_admin.feed_list(p_kind text, p_char_id text, p_sort text, p_limit integer, p_offset integer)
RETURNS jsonb LANGUAGE sql STABLE AS $$
  SELECT coalesce(jsonb_agg(toravel_admin.feed_row(x.fields, x.id, x.created_at, x.updated_at, x.adopt_count, x.mine, x.author, x.adopted, x.seen, x.later)
                            ORDER BY x.rk), '[]'::jsonb)
    FROM (SELECT t.*, row_number() OVER (ORDER BY CASE WHEN p_sort = 'adopted' THEN t.adopt_count END DESC NULLS LAST, t.created_at DESC, t.id) AS rk
            FROM toravel_admin.feed_items(p_kind, auth.uid()) t
           WHERE NOT t.mine AND (p_char_id IS NULL OR t.char_id = p_char_id)
           ORDER BY rk
           LIMIT greatest(1, least(coalesce(p_limit, 30), 1000)) OFFSET greatest(0, coalesce(p_offset, 0))) x
$$;

-- One page of a state tab with the counts the pages show. p_names (move notes) turns character
-- keys into display names for exclusion and the per-character counts.
CREATE OR REPLACE FUNCTION toravel_admin.feed_page(p_kind text, p_state text, p_sort text, p_limit integer, p_offset integer,
  p_excluded text[], p_names text[]) RETURNS jsonb
LANGUAGE sql STABLE AS $$
  WITH base AS MATERIALIZED (
    SELECT t.*, CASE WHEN p_names IS NULL THEN t.char_id ELSE toravel_admin.name_of(t.char_id, p_names) END AS ckey
      FROM toravel_admin.feed_items(p_kind, auth.uid()) t
  ), tab AS (
    SELECT * FROM base WHERE CASE WHEN p_state = 'mine' THEN mine ELSE NOT mine AND state = coalesce(p_state, 'unread') END
  ), shown AS (
    SELECT * FROM tab WHERE ckey IS NULL OR NOT (ckey = ANY (coalesce(p_excluded, '{}'::text[])))
  ), page AS (
    SELECT s.*, row_number() OVER (ORDER BY CASE WHEN p_sort = 'adopted' THEN s.adopt_count END DESC NULLS LAST, s.created_at DESC, s.id) AS rk
      FROM shown s
     ORDER BY rk
     LIMIT greatest(1, least(coalesce(p_limit, 30), 100)) OFFSET greatest(0, coalesce(p_offset, 0))
  )
  SELECT jsonb_build_object(
    'rows', (SELECT coalesce(jsonb_agg(toravel_admin.feed_row(p.fields, p.id, p.created_at, p.updated_at, p.adopt_count, p.mine, p.author, p.adopted, p.seen, p.later) ORDER BY p.rk), '[]'::jsonb) FROM page p),
    'counts', (SELECT jsonb_build_object(
        'unread', count(*) FILTER (WHERE NOT mine AND state = 'unread'),
        'later', count(*) FILTER (WHERE NOT mine AND state = 'later'),
        'seen', count(*) FILTER (WHERE NOT mine AND state = 'seen'),
        'adopted', count(*) FILTER (WHERE NOT mine AND state = 'adopted'),
        'mine', count(*) FILTER (WHERE mine)) FROM base),
    'char_counts', (SELECT coalesce(jsonb_object_agg(c.ckey, c.n), '{}'::jsonb) FROM (SELECT ckey, count(*) AS n FROM tab WHERE ckey IS NOT NULL GROUP BY ckey) c),
    'total', (SELECT count(*) FROM shown),
    'unfiltered_total', (SELECT count(*) FROM tab))
$$;

CREATE OR REPLACE FUNCTION toravel_admin.feed_unread(p_kind text) RETURNS integer
LANGUAGE sql STABLE AS $$
  SELECT count(*)::integer FROM toravel_admin.feed_items(p_kind, auth.uid()) t WHERE NOT t.mine AND t.state = 'unread'
$$;

-- The six kinds: list, page and unread count.
DO $do$
DECLARE
  k record;
BEGIN
  FOR k IN SELECT * FROM (VALUES
    ('move', 'community_notes_feed', 'community_notes_feed_page', 'community_notes_pending_count', true, true),
    ('matchup', 'community_matchup_notes_feed', 'community_matchup_notes_feed_page', 'community_matchup_notes_pending_count', true, false),
    ('practice', 'community_practice_feed', 'community_practice_feed_page', 'community_practice_pending_count', false, false),
    ('combo', 'community_combos_feed', 'community_combos_feed_page', 'community_combos_pending_count', false, false),
    ('clip', 'community_clips_feed', 'community_clips_feed_page', 'community_clips_pending_count', false, false),
    ('summary', 'community_card_summary_feed', 'community_card_summary_feed_page', 'community_card_summary_pending_count', false, false)
  ) AS v(kind, list_fn, page_fn, count_fn, by_char, all_chars)
  LOOP
    EXECUTE format($f$
      CREATE OR REPLACE FUNCTION public.%I(p_lang text DEFAULT NULL, %s p_sort text DEFAULT 'new', p_limit integer DEFAULT 30,
        p_offset integer DEFAULT 0, p_translation_version integer DEFAULT NULL) RETURNS jsonb
      LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS
      $b$ SELECT toravel_admin.feed_list(%L, %s, p_sort, p_limit, p_offset) $b$ $f$,
      k.list_fn, CASE WHEN k.by_char THEN 'p_char_id text DEFAULT NULL,' ELSE '' END, k.kind,
      CASE WHEN k.by_char THEN 'p_char_id' ELSE 'NULL' END);
    EXECUTE format($f$
      CREATE OR REPLACE FUNCTION public.%I(p_lang text DEFAULT NULL, p_state text DEFAULT 'unread', p_sort text DEFAULT 'new',
        p_limit integer DEFAULT 30, p_offset integer DEFAULT 0, p_excluded_chars text[] DEFAULT NULL, %s
        p_translation_version integer DEFAULT NULL) RETURNS jsonb
      LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS
      $b$ SELECT toravel_admin.feed_page(%L, p_state, p_sort, p_limit, p_offset, p_excluded_chars, %s) $b$ $f$,
      k.page_fn, CASE WHEN k.all_chars THEN 'p_all_chars text[] DEFAULT NULL,' ELSE '' END, k.kind,
      CASE WHEN k.all_chars THEN 'p_all_chars' ELSE 'NULL' END);
    EXECUTE format($f$
      CREATE OR REPLACE FUNCTION public.%I(p_lang text DEFAULT NULL, p_translation_version integer DEFAULT NULL) RETURNS integer
      LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS
      $b$ SELECT toravel_admin.feed_unread(%L) $b$ $f$, k.count_fn, k.kind);
    EXECUTE format('REVOKE ALL ON FUNCTION public.%I FROM PUBLIC', k.list_fn);
    EXECUTE format('REVOKE ALL ON FUNCTION public.%I FROM PUBLIC', k.page_fn);
    EXECUTE format('REVOKE ALL ON FUNCTION public.%I FROM PUBLIC', k.count_fn);
    EXECUTE format('GRANT EXECUTE ON FUNCTION public.%I TO anon, authenticated, service_role', k.list_fn);
    EXECUTE format('GRANT EXECUTE ON FUNCTION public.%I TO authenticated, service_role', k.page_fn);
    EXECUTE format('GRANT EXECUTE ON FUNCTION public.%I TO authenticated, service_role', k.count_fn);
  END LOOP;
END
$do$;

-- Adoption: records the caller's adoption and answers the text to copy (exactly one row, or none
-- when the item is gone or withdrawn).
CREATE OR REPLACE FUNCTION public.adopt_community_note(p_note_id text, p_kind text DEFAULT 'move', p_lang text DEFAULT NULL,
  p_translation_version integer DEFAULT NULL)
RETURNS TABLE (note text, refs jsonb, is_translated boolean, original_text text, translated_at timestamptz, glossary_version integer)
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  uid uuid := auth.uid();
  f jsonb;
BEGIN
  IF uid IS NULL THEN
    RAISE EXCEPTION 'not signed in' USING ERRCODE = '42501';
  END IF;
  IF p_kind NOT IN ('move', 'matchup') THEN
    RAISE EXCEPTION 'unknown note kind %', p_kind USING ERRCODE = '22023';
  END IF;
  SELECT i.fields INTO f FROM toravel_admin.community_items i
   WHERE i.kind = p_kind AND i.id = p_note_id AND i.user_id <> uid
     AND NOT EXISTS (SELECT 1 FROM public.community_blocked_notes b WHERE b.note_id = i.id);
  IF f IS NULL THEN
    RETURN;
  END IF;
  INSERT INTO public.contrib_note_adoptions (adopter_uid, note_id, note_kind) VALUES (uid, p_note_id, p_kind)
    ON CONFLICT (adopter_uid, note_id) DO NOTHING;
  RETURN QUERY SELECT f ->> 'note', CASE WHEN jsonb_typeof(f -> 'refs') = 'array' THEN f -> 'refs' ELSE '[]'::jsonb END,
    false, NULL::text, NULL::timestamptz, NULL::integer;
END
$$;

CREATE OR REPLACE FUNCTION public.adopt_community_matchup_top(p_note_id text, p_lang text DEFAULT NULL, p_translation_version integer DEFAULT NULL)
RETURNS TABLE (note text, refs jsonb, is_translated boolean, original_text text, translated_at timestamptz, glossary_version integer)
LANGUAGE sql VOLATILE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT * FROM public.adopt_community_note(p_note_id, 'matchup', p_lang, p_translation_version)
$$;

-- The ids among those given that no longer stand: withdrawn, or removed by their author.
CREATE OR REPLACE FUNCTION public.community_notes_blocked(p_ids text[])
RETURNS TABLE (id text)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT g.id FROM unnest(coalesce(p_ids, '{}'::text[])) AS g(id)
   WHERE EXISTS (SELECT 1 FROM public.community_blocked_notes b WHERE b.note_id = g.id)
      OR NOT EXISTS (SELECT 1 FROM toravel_admin.community_items i WHERE i.id = g.id)
$$;

-- Notes of one move / one character.
CREATE OR REPLACE FUNCTION public.community_move_notes(p_wavu_id text, p_lang text DEFAULT NULL, p_limit integer DEFAULT 20,
  p_translation_version integer DEFAULT NULL) RETURNS jsonb
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT coalesce(jsonb_agg(toravel_admin.feed_row(x.fields, x.id, x.created_at, x.updated_at, x.adopt_count, x.mine, x.author, x.adopted, x.seen, x.later) ORDER BY x.created_at DESC, x.id), '[]'::jsonb)
    FROM (SELECT * FROM toravel_admin.feed_items('move', auth.uid()) t WHERE t.fields ->> 'wavu_id' = p_wavu_id AND NOT t.mine
          ORDER BY t.created_at DESC, t.id LIMIT greatest(1, least(coalesce(p_limit, 20), 200))) x
$$;
CREATE OR REPLACE FUNCTION public.community_move_notes_count(p_wavu_id text, p_lang text DEFAULT NULL, p_translation_version integer DEFAULT NULL)
RETURNS integer LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT count(*)::integer FROM toravel_admin.feed_items('move', auth.uid()) t WHERE t.fields ->> 'wavu_id' = p_wavu_id AND NOT t.mine
$$;
CREATE OR REPLACE FUNCTION public.community_matchup_notes(p_char_id text, p_lang text DEFAULT NULL, p_limit integer DEFAULT 30,
  p_translation_version integer DEFAULT NULL) RETURNS jsonb
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT toravel_admin.feed_list('matchup', p_char_id, 'new', p_limit, 0)
$$;
CREATE OR REPLACE FUNCTION public.community_matchup_top(p_char_id text, p_lang text DEFAULT NULL, p_translation_version integer DEFAULT NULL)
RETURNS jsonb LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT toravel_admin.feed_list('matchup', p_char_id, 'adopted', 5, 0)
$$;
CREATE OR REPLACE FUNCTION public.community_matchup_notes_count(p_char_id text, p_lang text DEFAULT NULL, p_translation_version integer DEFAULT NULL)
RETURNS integer LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT count(*)::integer FROM toravel_admin.feed_items('matchup', auth.uid()) t WHERE t.char_id = p_char_id AND NOT t.mine
$$;

-- Sidestep levels of one move: how many users marked each side easy / ok / hard.
CREATE OR REPLACE FUNCTION public.community_move_steps(p_wavu_id text)
RETURNS TABLE (side text, lvl text, n integer)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT x.side, x.lvl, count(*)::integer FROM (
    SELECT 'l'::text AS side, s.dir_l AS lvl FROM public.contrib_move_steps s WHERE s.wavu_id = p_wavu_id AND s.dir_l IS NOT NULL AND s.user_id IS DISTINCT FROM auth.uid()
    UNION ALL
    SELECT 'r', s.dir_r FROM public.contrib_move_steps s WHERE s.wavu_id = p_wavu_id AND s.dir_r IS NOT NULL AND s.user_id IS DISTINCT FROM auth.uid()
  ) x GROUP BY x.side, x.lvl ORDER BY x.side, x.lvl
$$;
CREATE OR REPLACE FUNCTION public.community_move_steps_count(p_wavu_id text)
RETURNS integer LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT count(*)::integer FROM public.contrib_move_steps s WHERE s.wavu_id = p_wavu_id AND s.user_id IS DISTINCT FROM auth.uid()
$$;

-- Drills, combos, clips and My Focus items.
CREATE OR REPLACE FUNCTION toravel_admin.mentions(f jsonb, p_wavu_id text) RETURNS boolean
LANGUAGE sql IMMUTABLE AS $$
  SELECT p_wavu_id IS NULL OR EXISTS (SELECT 1 FROM jsonb_array_elements(CASE WHEN jsonb_typeof(f -> 'refs') = 'array' THEN f -> 'refs' ELSE '[]'::jsonb END) r WHERE r ->> 'id' = p_wavu_id)
      OR EXISTS (SELECT 1 FROM jsonb_array_elements(CASE WHEN jsonb_typeof(f -> 'starters') = 'array' THEN f -> 'starters' ELSE '[]'::jsonb END) r WHERE r ->> 'id' = p_wavu_id)
$$;
CREATE OR REPLACE FUNCTION toravel_admin.matches_q(f jsonb, p_q text) RETURNS boolean
LANGUAGE sql IMMUTABLE AS $$
  SELECT coalesce(p_q, '') = '' OR strpos(lower(concat_ws(' ', f ->> 'name', f ->> 'memo', f ->> 'recipe', f ->> 'note', f ->> 'label')), lower(p_q)) > 0
$$;

CREATE OR REPLACE FUNCTION public.community_practice_items(p_lang text DEFAULT NULL, p_limit integer DEFAULT 50, p_char_id text DEFAULT NULL,
  p_your_char_id text DEFAULT NULL, p_wavu_id text DEFAULT NULL, p_q text DEFAULT NULL, p_translation_version integer DEFAULT NULL) RETURNS jsonb
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT coalesce(jsonb_agg(toravel_admin.feed_row(x.fields, x.id, x.created_at, x.updated_at, x.adopt_count, x.mine, x.author, x.adopted, x.seen, x.later) ORDER BY x.created_at DESC, x.id), '[]'::jsonb)
    FROM (SELECT * FROM toravel_admin.feed_items('practice', auth.uid()) t
           WHERE NOT t.mine AND (p_char_id IS NULL OR t.char_id = p_char_id) AND (p_your_char_id IS NULL OR t.fields ->> 'your_char_id' = p_your_char_id)
             AND toravel_admin.mentions(t.fields, p_wavu_id) AND toravel_admin.matches_q(t.fields, p_q)
           ORDER BY t.created_at DESC, t.id LIMIT greatest(1, least(coalesce(p_limit, 50), 200))) x
$$;
CREATE OR REPLACE FUNCTION public.community_practice_move_count(p_wavu_id text, p_lang text DEFAULT NULL, p_translation_version integer DEFAULT NULL)
RETURNS integer LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT count(*)::integer FROM toravel_admin.feed_items('practice', auth.uid()) t WHERE NOT t.mine AND toravel_admin.mentions(t.fields, p_wavu_id)
$$;
CREATE OR REPLACE FUNCTION public.community_combos(p_lang text DEFAULT NULL, p_limit integer DEFAULT 50, p_char_id text DEFAULT NULL,
  p_wavu_id text DEFAULT NULL, p_q text DEFAULT NULL, p_translation_version integer DEFAULT NULL) RETURNS jsonb
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT coalesce(jsonb_agg(toravel_admin.feed_row(x.fields, x.id, x.created_at, x.updated_at, x.adopt_count, x.mine, x.author, x.adopted, x.seen, x.later) ORDER BY x.created_at DESC, x.id), '[]'::jsonb)
    FROM (SELECT * FROM toravel_admin.feed_items('combo', auth.uid()) t
           WHERE NOT t.mine AND (p_char_id IS NULL OR t.char_id = p_char_id) AND toravel_admin.mentions(t.fields, p_wavu_id) AND toravel_admin.matches_q(t.fields, p_q)
           ORDER BY t.created_at DESC, t.id LIMIT greatest(1, least(coalesce(p_limit, 50), 200))) x
$$;
CREATE OR REPLACE FUNCTION public.community_combo_count(p_char_id text DEFAULT NULL, p_lang text DEFAULT NULL, p_translation_version integer DEFAULT NULL)
RETURNS integer LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT count(*)::integer FROM toravel_admin.feed_items('combo', auth.uid()) t WHERE NOT t.mine AND (p_char_id IS NULL OR t.char_id = p_char_id)
$$;
CREATE OR REPLACE FUNCTION public.community_clips(p_game_id text DEFAULT 'tekken8', p_char_id text DEFAULT NULL, p_lang text DEFAULT NULL,
  p_limit integer DEFAULT 50, p_translation_version integer DEFAULT NULL) RETURNS jsonb
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT coalesce(jsonb_agg(toravel_admin.feed_row(x.fields, x.id, x.created_at, x.updated_at, x.adopt_count, x.mine, x.author, x.adopted, x.seen, x.later)
                            || jsonb_build_object('people', x.adopt_count + 1) ORDER BY x.created_at DESC, x.id), '[]'::jsonb)
    FROM (SELECT * FROM toravel_admin.feed_items('clip', auth.uid()) t
           WHERE NOT t.mine AND t.fields ->> 'game_id' = coalesce(p_game_id, 'tekken8') AND (p_char_id IS NULL OR t.char_id = p_char_id)
           ORDER BY t.created_at DESC, t.id LIMIT greatest(1, least(coalesce(p_limit, 50), 200))) x
$$;
CREATE OR REPLACE FUNCTION public.community_clips_count(p_game_id text DEFAULT 'tekken8', p_char_id text DEFAULT NULL, p_lang text DEFAULT NULL,
  p_translation_version integer DEFAULT NULL)
RETURNS integer LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT count(*)::integer FROM toravel_admin.feed_items('clip', auth.uid()) t
   WHERE NOT t.mine AND t.fields ->> 'game_id' = coalesce(p_game_id, 'tekken8') AND (p_char_id IS NULL OR t.char_id = p_char_id)
$$;
CREATE OR REPLACE FUNCTION public.community_focus(p_game_id text DEFAULT 'tekken8', p_char_id text DEFAULT NULL, p_common boolean DEFAULT false,
  p_lang text DEFAULT NULL, p_limit integer DEFAULT 50, p_translation_version integer DEFAULT NULL) RETURNS jsonb
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT coalesce(jsonb_agg(toravel_admin.feed_row(x.fields, x.id, x.created_at, x.updated_at, x.adopt_count, x.mine, x.author, x.adopted, x.seen, x.later) ORDER BY x.created_at DESC, x.id), '[]'::jsonb)
    FROM (SELECT * FROM toravel_admin.feed_items('focus', auth.uid()) t
           WHERE NOT t.mine AND t.fields ->> 'game_id' = coalesce(p_game_id, 'tekken8')
             AND CASE WHEN p_common OR p_char_id IS NULL THEN t.char_id IS NULL ELSE t.char_id = p_char_id END
           ORDER BY t.created_at DESC, t.id LIMIT greatest(1, least(coalesce(p_limit, 50), 200))) x
$$;
CREATE OR REPLACE FUNCTION public.community_focus_count(p_game_id text DEFAULT 'tekken8', p_char_id text DEFAULT NULL, p_common boolean DEFAULT false,
  p_lang text DEFAULT NULL, p_translation_version integer DEFAULT NULL)
RETURNS integer LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT count(*)::integer FROM toravel_admin.feed_items('focus', auth.uid()) t
   WHERE NOT t.mine AND t.fields ->> 'game_id' = coalesce(p_game_id, 'tekken8')
     AND CASE WHEN p_common OR p_char_id IS NULL THEN t.char_id IS NULL ELSE t.char_id = p_char_id END
$$;

-- Card moves: which moves other users put on cards, in quick check (pinned) or My Focus (focused).
CREATE OR REPLACE FUNCTION toravel_admin.card_moves(p_char_id text, p_kind text)
RETURNS TABLE (card_label text, wavu_id text)
LANGUAGE sql STABLE AS $$
  SELECT m.card_label, m.wavu_id FROM public.contrib_moves m
   WHERE m.char_id = p_char_id AND m.user_id IS DISTINCT FROM auth.uid()
     AND CASE coalesce(p_kind, 'card') WHEN 'qc' THEN m.pinned WHEN 'pinned' THEN m.pinned WHEN 'focus' THEN m.focused WHEN 'focused' THEN m.focused ELSE true END
$$;
CREATE OR REPLACE FUNCTION public.community_move_ranking(p_char_id text, p_kind text DEFAULT NULL, p_card_label text DEFAULT NULL, p_limit integer DEFAULT 30)
RETURNS TABLE (wavu_id text, cnt integer)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT c.wavu_id, count(*)::integer FROM toravel_admin.card_moves(p_char_id, p_kind) c
   WHERE p_card_label IS NULL OR c.card_label = p_card_label
   GROUP BY c.wavu_id ORDER BY count(*) DESC, c.wavu_id LIMIT greatest(1, least(coalesce(p_limit, 30), 200))
$$;
CREATE OR REPLACE FUNCTION public.community_card_label_counts(p_char_id text)
RETURNS TABLE (card_label text, cnt integer)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT c.card_label, count(*)::integer FROM toravel_admin.card_moves(p_char_id, NULL) c GROUP BY c.card_label ORDER BY count(*) DESC, c.card_label
$$;
CREATE OR REPLACE FUNCTION public.community_card_move_ranking(p_char_id text, p_kind text DEFAULT NULL, p_limit integer DEFAULT 30)
RETURNS TABLE (card_label text, wavu_id text, cnt integer)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT c.card_label, c.wavu_id, count(*)::integer FROM toravel_admin.card_moves(p_char_id, p_kind) c
   GROUP BY c.card_label, c.wavu_id ORDER BY count(*) DESC, c.card_label, c.wavu_id LIMIT greatest(1, least(coalesce(p_limit, 30), 200))
$$;
CREATE OR REPLACE FUNCTION public.community_card_move_count(p_char_id text, p_kind text DEFAULT NULL)
RETURNS integer LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT count(*)::integer FROM toravel_admin.card_moves(p_char_id, p_kind)
$$;
CREATE OR REPLACE FUNCTION public.community_qc_top_cards(p_char_id text)
RETURNS TABLE (card_label text, wavu_id text)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT c.card_label, c.wavu_id FROM toravel_admin.card_moves(p_char_id, 'qc') c
   GROUP BY c.card_label, c.wavu_id ORDER BY count(*) DESC, c.card_label, c.wavu_id LIMIT 4
$$;

-- Key points of cards.
CREATE OR REPLACE FUNCTION public.community_card_summaries(p_char_id text, p_card_label text, p_lang text DEFAULT NULL) RETURNS jsonb
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT coalesce(jsonb_agg(jsonb_build_object('id', t.id, 'card_label', t.fields ->> 'card_label', 'note', t.fields ->> 'note', 'refs', t.fields -> 'refs',
           'created_at', t.created_at, 'updated_at', t.updated_at, 'adopt_count', t.adopt_count, 'mine', t.mine, 'author', t.author)
         ORDER BY t.adopt_count DESC, t.created_at DESC, t.id), '[]'::jsonb)
    FROM toravel_admin.feed_items('summary', auth.uid()) t WHERE t.char_id = p_char_id AND t.fields ->> 'card_label' = p_card_label AND NOT t.mine
$$;
CREATE OR REPLACE FUNCTION public.community_card_summary_counts(p_char_id text, p_lang text DEFAULT NULL)
RETURNS TABLE (card_label text, cnt integer)
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT t.fields ->> 'card_label', count(*)::integer FROM toravel_admin.feed_items('summary', auth.uid()) t
   WHERE t.char_id = p_char_id AND NOT t.mine GROUP BY 1 ORDER BY 2 DESC, 1
$$;
-- Key-point items that other users put in quick check (p_kind 'qc') or My Focus ('focus').
CREATE OR REPLACE FUNCTION toravel_admin.summary_marked(p_char_id text, p_kind text)
RETURNS TABLE (id text, card_label text, note text, refs jsonb, created_at timestamptz, adopt_count integer, mine boolean, author text)
LANGUAGE sql STABLE AS $$
  SELECT s.id::text, s.card_label, s.text, s.refs, s.created_at,
         (SELECT count(*)::integer FROM public.contrib_note_adoptions a WHERE a.note_id = s.id::text),
         false, nullif(btrim(p.display_name), '')
    FROM public.contrib_card_summary_items s LEFT JOIN public.community_prefs p ON p.user_id = s.user_id
   WHERE s.char_id = p_char_id AND coalesce(s.text, '') <> '' AND s.user_id IS DISTINCT FROM auth.uid()
     AND CASE WHEN p_kind IN ('focus', 'focused') THEN s.focused ELSE s.pinned END
     AND NOT EXISTS (SELECT 1 FROM public.community_blocked_notes b WHERE b.note_id = s.id::text)
$$;
CREATE OR REPLACE FUNCTION public.community_card_summary_marked(p_char_id text, p_kind text DEFAULT 'qc', p_lang text DEFAULT NULL) RETURNS jsonb
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT coalesce(jsonb_agg(to_jsonb(m) ORDER BY m.adopt_count DESC, m.created_at DESC, m.id), '[]'::jsonb) FROM toravel_admin.summary_marked(p_char_id, p_kind) m
$$;
CREATE OR REPLACE FUNCTION public.community_card_summary_marked_count(p_char_id text, p_kind text DEFAULT 'qc', p_lang text DEFAULT NULL)
RETURNS integer LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
  SELECT count(*)::integer FROM toravel_admin.summary_marked(p_char_id, p_kind)
$$;

-- Home page figures: every shared item of a kind (the caller's own included).
CREATE OR REPLACE FUNCTION toravel_admin.kind_total(p_kind text) RETURNS integer
LANGUAGE sql STABLE AS $$
  SELECT count(*)::integer FROM toravel_admin.community_items i
   WHERE i.kind = p_kind AND NOT EXISTS (SELECT 1 FROM public.community_blocked_notes b WHERE b.note_id = i.id)
$$;
CREATE OR REPLACE FUNCTION public.community_notes_total(p_lang text DEFAULT NULL, p_translation_version integer DEFAULT NULL) RETURNS integer
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$ SELECT toravel_admin.kind_total('move') $$;
CREATE OR REPLACE FUNCTION public.community_matchup_notes_total(p_lang text DEFAULT NULL, p_translation_version integer DEFAULT NULL) RETURNS integer
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$ SELECT toravel_admin.kind_total('matchup') $$;
CREATE OR REPLACE FUNCTION public.community_practice_total(p_lang text DEFAULT NULL, p_translation_version integer DEFAULT NULL) RETURNS integer
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$ SELECT toravel_admin.kind_total('practice') $$;
CREATE OR REPLACE FUNCTION public.community_combos_total(p_lang text DEFAULT NULL, p_translation_version integer DEFAULT NULL) RETURNS integer
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$ SELECT toravel_admin.kind_total('combo') $$;
CREATE OR REPLACE FUNCTION public.community_move_steps_total() RETURNS integer
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$ SELECT count(*)::integer FROM public.contrib_move_steps $$;

-- Only the roles of the pages may call the public procedures; the helpers stay internal.
DO $do$
DECLARE
  f record;
BEGIN
  FOR f IN SELECT p.oid::regprocedure AS sig, p.proname FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace
            WHERE n.nspname = 'public' AND (p.proname LIKE 'community\_%' OR p.proname LIKE 'adopt\_community\_%')
              AND p.proname NOT LIKE '%\_feed\_page' AND p.proname NOT LIKE '%\_pending\_count' AND p.proname NOT LIKE '%\_feed'
  LOOP
    EXECUTE format('REVOKE ALL ON FUNCTION %s FROM PUBLIC', f.sig);
    IF f.proname LIKE 'adopt\_%' THEN
      EXECUTE format('GRANT EXECUTE ON FUNCTION %s TO authenticated, service_role', f.sig);
    ELSE
      EXECUTE format('GRANT EXECUTE ON FUNCTION %s TO anon, authenticated, service_role', f.sig);
    END IF;
  END LOOP;
  FOR f IN SELECT p.oid::regprocedure AS sig FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname = 'toravel_admin'
             AND p.proname IN ('squash', 'name_of', 'feed_items', 'feed_row', 'feed_list', 'feed_page', 'feed_unread', 'mentions', 'matches_q', 'card_moves', 'summary_marked', 'kind_total')
  LOOP
    EXECUTE format('REVOKE ALL ON FUNCTION %s FROM PUBLIC', f.sig);
  END LOOP;
END
$do$;
