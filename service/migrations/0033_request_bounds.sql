-- No request holds a connection for long.
--   * Array arguments are bounded: at most 500 character keys or names of at most 64 characters
--     for a feed page (a roster has a few dozen), at most 10,000 ids of at most 64 characters for
--     the withdrawal check. A longer list is refused (22023) before any work.
--   * A feed page matches the display names against the characters in one join, each name
--     squashed once, instead of every name against every character.
--   * Statements of the anon and authenticated roles end after 3 s and 8 s (the gateway applies
--     a role's settings to each request, as the hosted gateway does).

CREATE OR REPLACE FUNCTION toravel_admin.check_list(p_list text[], p_max integer, p_len integer, p_name text) RETURNS void
LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  IF cardinality(p_list) > p_max THEN
    RAISE EXCEPTION '% holds % entries; at most % are accepted', p_name, cardinality(p_list), p_max USING ERRCODE = '22023';
  END IF;
  IF EXISTS (SELECT 1 FROM unnest(p_list) AS x WHERE char_length(x) > p_len) THEN
    RAISE EXCEPTION '% holds an entry longer than % characters', p_name, p_len USING ERRCODE = '22023';
  END IF;
END
$$;
REVOKE ALL ON FUNCTION toravel_admin.check_list(text[], integer, integer, text) FROM PUBLIC;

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
    ), names AS MATERIALIZED (
      -- each name squashed once; the first of equal squashes wins, as before
      SELECT DISTINCT ON (toravel_admin.squash(u.n)) toravel_admin.squash(u.n) AS sq, u.n
        FROM unnest($7::text[]) WITH ORDINALITY AS u(n, o) ORDER BY toravel_admin.squash(u.n), u.o
    ), keys AS MATERIALIZED (
      SELECT a.char_id, CASE WHEN $7::text[] IS NULL THEN a.char_id ELSE coalesce(nm.n, a.char_id) END AS ckey
        FROM allc a LEFT JOIN names nm ON nm.sq = toravel_admin.squash(a.char_id)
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

REVOKE ALL ON FUNCTION toravel_admin.feed_page(text, text, text, integer, integer, text[], text[]) FROM PUBLIC;

CREATE OR REPLACE FUNCTION public.community_notes_blocked(p_ids text[])
RETURNS TABLE (id text)
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
BEGIN
  PERFORM toravel_admin.check_list(p_ids, 10000, 64, 'p_ids');
  RETURN QUERY SELECT g.id FROM unnest(coalesce(p_ids, '{}'::text[])) AS g(id)
   WHERE EXISTS (SELECT 1 FROM public.community_blocked_notes b WHERE b.note_id = g.id)
      OR NOT EXISTS (SELECT 1 FROM toravel_admin.community_items i WHERE i.id = g.id);
END
$$;
REVOKE ALL ON FUNCTION public.community_notes_blocked(text[]) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION public.community_notes_blocked(text[]) TO anon, authenticated, service_role;

ALTER ROLE anon SET statement_timeout = '3s';
ALTER ROLE authenticated SET statement_timeout = '8s';
