-- Feed pages, lists and unread counts that stay quick on large tables. The earlier forms built
-- every item of a kind with its state, adoption count and author, then sorted all of them to hand
-- out 30. These answer the same rows and counts from:
--   * the caller's own states (adoptions and read states: small, by primary key),
--   * the newest-first index for the unread / "all" rows of a page (walked, then stopped), and
--   * one grouped count per character for the figures the pages show.
-- Each statement is built for its one kind, so the planner sees only that kind's table. JIT is off
-- for them: these are short lookups, and compiling took far longer than running (seconds).

-- Lookups by the community id as the feeds name it (text), and newest-first walks with the same
-- tie-break as the pages' order.
CREATE INDEX IF NOT EXISTS contrib_move_notes_cid ON public.contrib_move_notes ((id::text));
CREATE INDEX IF NOT EXISTS contrib_matchup_notes_cid ON public.contrib_matchup_notes ((id::text));
CREATE INDEX IF NOT EXISTS contrib_card_summaries_cid ON public.contrib_card_summaries ((id::text));
CREATE INDEX IF NOT EXISTS contrib_card_summary_items_cid ON public.contrib_card_summary_items ((id::text));
CREATE INDEX IF NOT EXISTS contrib_practice_items_cid ON public.contrib_practice_items ((id::text));
CREATE INDEX IF NOT EXISTS contrib_combos_cid ON public.contrib_combos ((id::text));
CREATE INDEX IF NOT EXISTS contrib_clips_cid ON public.contrib_clips ((id::text));
CREATE INDEX IF NOT EXISTS contrib_focus_cid ON public.contrib_focus ((id::text));
CREATE INDEX IF NOT EXISTS contrib_move_notes_newest ON public.contrib_move_notes (created_at DESC, (id::text));
CREATE INDEX IF NOT EXISTS contrib_matchup_notes_newest ON public.contrib_matchup_notes (created_at DESC, (id::text));
CREATE INDEX IF NOT EXISTS contrib_card_summaries_newest ON public.contrib_card_summaries (created_at DESC, (id::text));
CREATE INDEX IF NOT EXISTS contrib_card_summary_items_newest ON public.contrib_card_summary_items (created_at DESC, (id::text));
CREATE INDEX IF NOT EXISTS contrib_practice_items_newest ON public.contrib_practice_items (created_at DESC, (id::text));
CREATE INDEX IF NOT EXISTS contrib_combos_newest ON public.contrib_combos (created_at DESC, (id::text));
CREATE INDEX IF NOT EXISTS contrib_clips_newest ON public.contrib_clips (created_at DESC, (id::text));
DROP INDEX IF EXISTS public.contrib_move_notes_new;
DROP INDEX IF EXISTS public.contrib_matchup_notes_new;

-- The items of each kind as their own views, so a statement for one kind reads one table with the
-- planner's full knowledge of it; community_items is their union, as before.
CREATE OR REPLACE VIEW toravel_admin.items_move AS
  SELECT m.id::text AS id, m.user_id, m.char_id, m.created_at, m.updated_at,
         jsonb_build_object('wavu_id', m.wavu_id, 'char_id', m.char_id, 'note', m.text, 'refs', m.refs) AS fields
    FROM public.contrib_move_notes m WHERE m.note_id <> '' AND coalesce(m.text, '') <> '';
CREATE OR REPLACE VIEW toravel_admin.items_matchup AS
  SELECT m.id::text AS id, m.user_id, m.char_id, m.created_at, m.updated_at,
         jsonb_build_object('char_id', m.char_id, 'note', m.text, 'refs', m.refs) AS fields
    FROM public.contrib_matchup_notes m WHERE coalesce(m.text, '') <> '' AND m.char_id IS NOT NULL;
CREATE OR REPLACE VIEW toravel_admin.items_summary_item AS
  SELECT s.id::text AS id, s.user_id, s.char_id, s.created_at, s.updated_at,
         jsonb_build_object('char_id', s.char_id, 'card_label', s.card_label, 'note', s.text, 'refs', s.refs) AS fields
    FROM public.contrib_card_summary_items s WHERE coalesce(s.text, '') <> '';
CREATE OR REPLACE VIEW toravel_admin.items_summary_card AS
  SELECT s.id::text AS id, s.user_id, s.char_id, s.created_at, s.updated_at,
         jsonb_build_object('char_id', s.char_id, 'card_label', s.card_label, 'note', s.text, 'refs', s.refs) AS fields
    FROM public.contrib_card_summaries s WHERE coalesce(s.text, '') <> '';
CREATE OR REPLACE VIEW toravel_admin.items_summary AS
  SELECT * FROM toravel_admin.items_summary_item UNION ALL SELECT * FROM toravel_admin.items_summary_card;
CREATE OR REPLACE VIEW toravel_admin.items_practice AS
  SELECT p.id::text AS id, p.user_id, p.char_id, p.created_at, p.updated_at,
         jsonb_build_object('name', p.name, 'memo', p.memo, 'char_id', p.char_id, 'your_char_id', p.your_char_id, 'label', p.label, 'refs', p.refs) AS fields
    FROM public.contrib_practice_items p WHERE coalesce(p.name, '') <> '';
CREATE OR REPLACE VIEW toravel_admin.items_combo AS
  SELECT c.id::text AS id, c.user_id, c.char_id, c.created_at, c.updated_at,
         jsonb_build_object('char_id', c.char_id, 'name', c.name, 'recipe', c.recipe, 'note', c.note, 'starters', c.starters, 'refs', c.refs) AS fields
    FROM public.contrib_combos c WHERE coalesce(c.name, '') <> '' AND coalesce(c.recipe, '') <> '' AND c.char_id IS NOT NULL;
CREATE OR REPLACE VIEW toravel_admin.items_clip AS
  SELECT c.id::text AS id, c.user_id, c.char_id, c.created_at, c.updated_at,
         jsonb_build_object('char_id', c.char_id, 'game_id', c.game_id, 'platform', c.platform, 'source_key', c.source_key, 'url', c.url,
                            'note', c.note, 'title', c.title, 'src_author', c.src_author) AS fields
    FROM public.contrib_clips c WHERE coalesce(c.url, '') <> '' AND c.char_id IS NOT NULL;
CREATE OR REPLACE VIEW toravel_admin.items_focus AS
  SELECT f.id::text AS id, f.user_id, f.char_id, f.created_at, f.updated_at,
         jsonb_build_object('char_id', f.char_id, 'game_id', f.game_id, 'text', f.text, 'refs', f.refs) AS fields
    FROM public.contrib_focus f WHERE coalesce(f.text, '') <> '';
CREATE OR REPLACE VIEW toravel_admin.community_items AS
  SELECT 'move'::text AS kind, * FROM toravel_admin.items_move
  UNION ALL SELECT 'matchup', * FROM toravel_admin.items_matchup
  UNION ALL SELECT 'summary', * FROM toravel_admin.items_summary
  UNION ALL SELECT 'practice', * FROM toravel_admin.items_practice
  UNION ALL SELECT 'combo', * FROM toravel_admin.items_combo
  UNION ALL SELECT 'clip', * FROM toravel_admin.items_clip
  UNION ALL SELECT 'focus', * FROM toravel_admin.items_focus;
REVOKE ALL ON toravel_admin.items_move, toravel_admin.items_matchup, toravel_admin.items_summary_item, toravel_admin.items_summary_card, toravel_admin.items_summary, toravel_admin.items_practice,
  toravel_admin.items_combo, toravel_admin.items_clip, toravel_admin.items_focus, toravel_admin.community_items FROM PUBLIC;

-- The items of one kind, as a FROM item for the statements below.
CREATE OR REPLACE FUNCTION toravel_admin.kind_source(p_kind text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN p_kind IN ('move', 'matchup', 'summary', 'practice', 'combo', 'clip', 'focus')
    THEN format('toravel_admin.%I', 'items_' || p_kind)
    ELSE '(SELECT v.id, v.user_id, v.char_id, v.created_at, v.updated_at, v.fields FROM toravel_admin.community_items v WHERE false)' END
$$;

-- The caller's ($1) non-unread items of one kind: other users' live items the caller adopted,
-- keeps for later or has seen, with that state.
CREATE OR REPLACE FUNCTION toravel_admin.state_source(p_kind text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT format($q$
    SELECT i.id, i.user_id, i.char_id, i.created_at, i.updated_at, i.fields,
           CASE WHEN a.note_id IS NOT NULL THEN 'adopted' WHEN coalesce(s.later, false) THEN 'later' ELSE 'seen' END AS state
      FROM (SELECT note_id FROM public.contrib_note_adoptions WHERE adopter_uid = $1
            UNION SELECT note_id FROM public.note_user_state WHERE user_id = $1 AND (seen_at IS NOT NULL OR later)) x
      JOIN %s i ON i.id = x.note_id
      LEFT JOIN public.contrib_note_adoptions a ON a.adopter_uid = $1 AND a.note_id = x.note_id
      LEFT JOIN public.note_user_state s ON s.user_id = $1 AND s.note_id = x.note_id
     WHERE i.user_id IS DISTINCT FROM $1
       AND NOT EXISTS (SELECT 1 FROM public.community_blocked_notes b WHERE b.note_id = i.id)$q$, toravel_admin.kind_source(p_kind))
$$;

-- The tables a kind's items come from, one view each (key points have two).
CREATE OR REPLACE FUNCTION toravel_admin.kind_parts(p_kind text) RETURNS text[]
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN p_kind = 'summary' THEN ARRAY['toravel_admin.items_summary_item', 'toravel_admin.items_summary_card']
              ELSE ARRAY[toravel_admin.kind_source(p_kind)] END
$$;

-- Newest-first candidates of one kind that pass p_where (over i), enough for a page at $4/$5 in
-- either sort: with $3 = 'adopted', every adopted candidate (they sort first) plus the newest
-- unadopted ones; otherwise the newest ones. Each table is walked on its own newest-first index.
CREATE OR REPLACE FUNCTION toravel_admin.newest_candidates(p_kind text, p_where text, p_by_adopt boolean) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT string_agg(CASE WHEN p_by_adopt THEN format($q$
      (SELECT i.* FROM %1$s i WHERE %2$s AND i.id IN (SELECT note_id FROM public.contrib_note_adoptions))
      UNION ALL
      (SELECT i.* FROM %1$s i WHERE %2$s AND NOT EXISTS (SELECT 1 FROM public.contrib_note_adoptions x WHERE x.note_id = i.id)
        ORDER BY i.created_at DESC, i.id LIMIT $4 + $5)$q$, part, p_where)
  ELSE format($q$
      (SELECT i.* FROM %1$s i WHERE %2$s ORDER BY i.created_at DESC, i.id LIMIT $4 + $5)$q$, part, p_where)
  END, ' UNION ALL ')
  FROM unnest(toravel_admin.kind_parts(p_kind)) AS part
$$;

-- The page at $4/$5 of the candidates in the pages' order ($3 'adopted': most adopted first; then
-- newest), each row as the pages read it with the caller's ($1) flags.
CREATE OR REPLACE FUNCTION toravel_admin.rendered_rows(p_candidates text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
  SELECT format($q$
    (SELECT coalesce(jsonb_agg(toravel_admin.feed_row(r.fields, r.id, r.created_at, r.updated_at, r.adopt_count,
              ($1 IS NOT NULL AND r.user_id = $1), nullif(btrim(pr.display_name), ''),
              EXISTS (SELECT 1 FROM public.contrib_note_adoptions ma WHERE ma.adopter_uid = $1 AND ma.note_id = r.id),
              coalesce((SELECT s.seen_at IS NOT NULL FROM public.note_user_state s WHERE s.user_id = $1 AND s.note_id = r.id), false),
              coalesce((SELECT s.later FROM public.note_user_state s WHERE s.user_id = $1 AND s.note_id = r.id), false))
            ORDER BY r.rk), '[]'::jsonb)
       FROM (SELECT c.*, row_number() OVER (ORDER BY CASE WHEN $3 = 'adopted' THEN c.adopt_count END DESC NULLS LAST, c.created_at DESC, c.id) AS rk
               FROM (SELECT c0.*, (SELECT count(*)::integer FROM public.contrib_note_adoptions a WHERE a.note_id = c0.id) AS adopt_count
                       FROM (%s) c0) c
              ORDER BY rk LIMIT $4 OFFSET $5) r
       LEFT JOIN public.community_prefs pr ON pr.user_id = r.user_id)$q$, p_candidates)
$$;

-- One page of a state tab with the counts the pages show. p_names (move notes) turns character
-- keys into display names for exclusion and the per-character counts.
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
  cand := CASE
    WHEN tab = 'unread' THEN toravel_admin.newest_candidates(p_kind,
      'i.user_id IS DISTINCT FROM $1'
      || ' AND NOT EXISTS (SELECT 1 FROM public.contrib_note_adoptions ma WHERE ma.adopter_uid = $1 AND ma.note_id = i.id)'
      || ' AND NOT EXISTS (SELECT 1 FROM public.note_user_state s WHERE s.user_id = $1 AND s.note_id = i.id AND (s.seen_at IS NOT NULL OR s.later))'
      || ' AND NOT EXISTS (SELECT 1 FROM public.community_blocked_notes b WHERE b.note_id = i.id) AND ' || visible,
      coalesce(p_sort = 'adopted', false))
    WHEN tab IN ('later', 'seen', 'adopted') THEN
      'SELECT i.id, i.user_id, i.char_id, i.created_at, i.updated_at, i.fields FROM st i WHERE i.state = $2 AND ' || visible
    WHEN tab = 'mine' THEN format('SELECT i.* FROM %s i WHERE i.user_id = $1 AND ', src)
      || 'NOT EXISTS (SELECT 1 FROM public.community_blocked_notes b WHERE b.note_id = i.id) AND ' || visible
    ELSE format('SELECT i.* FROM %s i WHERE false', src)
  END;
  EXECUTE format($q$
    WITH st AS MATERIALIZED (%1$s),
    allc AS MATERIALIZED (
      SELECT i.char_id, count(*) FILTER (WHERE i.user_id IS DISTINCT FROM $1) AS others, count(*) FILTER (WHERE i.user_id = $1) AS own
        FROM %2$s i WHERE NOT EXISTS (SELECT 1 FROM public.community_blocked_notes b WHERE b.note_id = i.id)
       GROUP BY i.char_id
    ), keys AS MATERIALIZED (
      SELECT a.char_id, CASE WHEN $7::text[] IS NULL THEN a.char_id ELSE toravel_admin.name_of(a.char_id, $7) END AS ckey FROM allc a
    ), ex AS MATERIALIZED (
      SELECT k.char_id FROM keys k WHERE (k.ckey IS NULL OR NOT (k.ckey = ANY (coalesce($6, '{}'::text[])))) IS NOT TRUE
    ), stc AS MATERIALIZED (
      SELECT st.char_id, st.state, count(*) AS n FROM st GROUP BY st.char_id, st.state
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
        'unread', (SELECT coalesce(sum(others), 0)::bigint FROM allc) - (SELECT count(*) FROM st),
        'later', (SELECT count(*) FROM st WHERE state = 'later'),
        'seen', (SELECT count(*) FROM st WHERE state = 'seen'),
        'adopted', (SELECT count(*) FROM st WHERE state = 'adopted'),
        'mine', (SELECT coalesce(sum(own), 0)::bigint FROM allc)),
      'char_counts', (SELECT coalesce(jsonb_object_agg(t.ckey, t.n), '{}'::jsonb) FROM tabc t WHERE t.ckey IS NOT NULL AND t.n > 0),
      'total', (SELECT coalesce(sum(t.n), 0)::bigint FROM tabc t WHERE t.ckey IS NULL OR NOT (t.ckey = ANY (coalesce($6, '{}'::text[])))),
      'unfiltered_total', (SELECT coalesce(sum(t.n), 0)::bigint FROM tabc t))$q$,
    toravel_admin.state_source(p_kind), src, toravel_admin.rendered_rows(cand))
  INTO result
  USING auth.uid(), tab, p_sort, greatest(1, least(coalesce(p_limit, 30), 100)), greatest(0, coalesce(p_offset, 0)), p_excluded, p_names;
  RETURN result;
END
$fn$;

-- A list of other users' items, newest first (or most adopted), optionally of one character.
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
  USING auth.uid(), p_char_id, p_sort, greatest(1, least(coalesce(p_limit, 30), 1000)), greatest(0, coalesce(p_offset, 0));
  RETURN result;
END
$fn$;

-- Other users' live items of a kind that the caller has not adopted, kept for later or seen.
CREATE OR REPLACE FUNCTION toravel_admin.feed_unread(p_kind text) RETURNS integer
LANGUAGE plpgsql STABLE SET jit = off AS $fn$
DECLARE
  n integer;
BEGIN
  EXECUTE format($q$
    SELECT ((SELECT count(*) FROM %1$s i WHERE i.user_id IS DISTINCT FROM $1
               AND NOT EXISTS (SELECT 1 FROM public.community_blocked_notes b WHERE b.note_id = i.id))
            - (SELECT count(*) FROM (%2$s) st))::integer$q$, toravel_admin.kind_source(p_kind), toravel_admin.state_source(p_kind))
  INTO n USING auth.uid();
  RETURN n;
END
$fn$;

DO $do$
DECLARE
  f record;
BEGIN
  FOR f IN SELECT p.oid::regprocedure AS sig FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace WHERE n.nspname = 'toravel_admin'
             AND p.proname IN ('kind_source', 'kind_parts', 'state_source', 'newest_candidates', 'rendered_rows', 'feed_page', 'feed_list', 'feed_unread')
  LOOP
    EXECUTE format('REVOKE ALL ON FUNCTION %s FROM PUBLIC', f.sig);
  END LOOP;
END
$do$;
