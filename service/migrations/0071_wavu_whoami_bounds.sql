-- The id guess under load and under a curious caller.
--   * Each log reads only the kept battles within its ten minutes (one index range per log) and
--     no step compares every row with every other: the narrowing and the candidates' counts are
--     window functions and groupings. JIT is off, as for the feed procedures: its compile time
--     was most of a call.
--   * A player is answered only from the caller's logs' evidence: a battle on the log's character
--     against the log's opponent character. A name read finds a player only in such a battle,
--     not in any battle near the log's time.
--   * At most 20 guesses per user and UTC day, counted by the service (the pages make at most six
--     on their own and a few more from the settings). One user's calls run one after another: each
--     holds its count row until it ends.

CREATE TABLE IF NOT EXISTS toravel_admin.wavu_whoami_calls (
  user_id uuid PRIMARY KEY REFERENCES auth.users (id) ON DELETE CASCADE,
  day date NOT NULL,
  calls integer NOT NULL
);
REVOKE ALL ON toravel_admin.wavu_whoami_calls FROM PUBLIC, anon, authenticated;

CREATE OR REPLACE FUNCTION public.wavu_whoami(request jsonb) RETURNS jsonb
LANGUAGE plpgsql VOLATILE SECURITY DEFINER SET search_path = public, pg_temp SET jit = off AS $$
DECLARE
  logs jsonb := request -> 'logs';
  e jsonb;
  k text;
  used int;
BEGIN
  IF auth.uid() IS NULL OR coalesce((auth.jwt() ->> 'is_anonymous')::boolean, false) THEN
    RAISE EXCEPTION 'a signed-in account is required' USING ERRCODE = '42501';
  END IF;
  IF jsonb_typeof(request) IS DISTINCT FROM 'object' OR jsonb_typeof(logs) IS DISTINCT FROM 'array' OR jsonb_array_length(logs) > 10 THEN
    RAISE EXCEPTION 'logs must be a list of at most 10 entries' USING ERRCODE = '22023';
  END IF;
  FOR e IN SELECT * FROM jsonb_array_elements(logs) LOOP
    IF jsonb_typeof(e) IS DISTINCT FROM 'object'
      OR jsonb_typeof(e -> 'at') IS DISTINCT FROM 'number' OR jsonb_typeof(e -> 'my') IS DISTINCT FROM 'number'
      OR jsonb_typeof(e -> 'opp') IS DISTINCT FROM 'number'
      OR (e ? 'res' AND (e -> 'res') NOT IN ('1'::jsonb, '-1'::jsonb, '0'::jsonb)) THEN
      RAISE EXCEPTION 'each log needs at, my, opp as numbers and res as 1, -1 or 0' USING ERRCODE = '22023';
    END IF;
    FOREACH k IN ARRAY ARRAY['names', 'oppNames'] LOOP
      IF e ? k AND (jsonb_typeof(e -> k) IS DISTINCT FROM 'array' OR jsonb_array_length(e -> k) > 5
        OR EXISTS (SELECT 1 FROM jsonb_array_elements(e -> k) x WHERE jsonb_typeof(x) <> 'string' OR length(x #>> '{}') > 64)) THEN
        RAISE EXCEPTION '% must be a list of at most 5 texts of at most 64 characters', k USING ERRCODE = '22023';
      END IF;
    END LOOP;
  END LOOP;

  INSERT INTO toravel_admin.wavu_whoami_calls AS c (user_id, day, calls) VALUES (auth.uid(), (now() AT TIME ZONE 'UTC')::date, 1)
    ON CONFLICT (user_id) DO UPDATE SET calls = CASE WHEN c.day = EXCLUDED.day THEN c.calls + 1 ELSE 1 END, day = EXCLUDED.day
    RETURNING calls INTO used;
  IF used > 20 THEN
    RAISE EXCEPTION 'at most 20 id guesses a day' USING ERRCODE = '54000';
  END IF;

  RETURN (
    WITH l AS (
      SELECT (o.ord - 1)::int AS i, floor((o.v ->> 'at')::numeric)::bigint AS at, (o.v ->> 'my')::numeric AS lmy,
             (o.v ->> 'opp')::numeric AS lopp, (o.v ->> 'res')::int AS res,
             ARRAY(SELECT toravel_admin.wavu_fold_name(x) FROM jsonb_array_elements_text(coalesce(o.v -> 'names', '[]')) x) AS names,
             ARRAY(SELECT toravel_admin.wavu_fold_name(x) FROM jsonb_array_elements_text(coalesce(o.v -> 'oppNames', '[]')) x) AS opp_names
        FROM jsonb_array_elements(logs) WITH ORDINALITY o(v, ord)
    ),
    -- The battles of each log's ten minutes on the log's pair of characters, from the side that
    -- played the log's character.
    sides AS (
      SELECT l.i, l.res, l.names, l.opp_names, s.battle_at, s.id, s.name, s.my, s.opp, s.opp_name, s.result,
             abs(extract(epoch FROM s.battle_at) - l.at) AS dist
        FROM l CROSS JOIN LATERAL (
          SELECT r.battle_at, x.id, x.name, x.my, x.opp, x.opp_name, x.result
            -- OFFSET 0 keeps the range a subquery of its own: one index range per log.
            FROM (SELECT * FROM toravel_admin.wavu_replays q
                   WHERE q.battle_at BETWEEN to_timestamp(l.at - 600) AND to_timestamp(l.at + 600) OFFSET 0) r
           CROSS JOIN LATERAL (VALUES
             (upper(r.p1_polaris_id), r.p1_name, r.p1_chara_id, r.p2_chara_id, r.p2_name, CASE r.winner WHEN 1 THEN 1 WHEN 2 THEN -1 ELSE 0 END),
             (upper(r.p2_polaris_id), r.p2_name, r.p2_chara_id, r.p1_chara_id, r.p1_name, CASE r.winner WHEN 2 THEN 1 WHEN 1 THEN -1 ELSE 0 END)
           ) x(id, name, my, opp, opp_name, result)
           WHERE x.my = l.lmy AND x.opp = l.lopp
        ) s
    ),
    fits AS (
      SELECT f.*, bool_or(f.opp_named) OVER (PARTITION BY f.i) AS log_named
        FROM (SELECT s.*, cardinality(s.opp_names) > 0 AND toravel_admin.wavu_fold_name(s.opp_name) = ANY (s.opp_names) AS opp_named
                FROM sides s WHERE s.res IS NULL OR s.result = s.res) f
    ),
    best AS (
      SELECT DISTINCT ON (id, i) id, i, battle_at, my, opp, opp_name, result FROM fits WHERE opp_named OR NOT log_named ORDER BY id, i, dist, battle_at
    ),
    counted AS (
      SELECT b.id, count(*)::int AS matched,
             jsonb_agg(jsonb_build_object('i', b.i, 'at', extract(epoch FROM b.battle_at)::bigint, 'my', b.my, 'opp', b.opp,
                       'oppName', b.opp_name, 'result', b.result) ORDER BY b.i) AS matches
        FROM best b GROUP BY b.id
    ),
    by_name AS (
      SELECT DISTINCT id FROM sides WHERE cardinality(names) > 0 AND toravel_admin.wavu_fold_name(name) = ANY (names)
    ),
    named AS (
      SELECT DISTINCT ON (id) id, name FROM sides ORDER BY id, battle_at DESC
    ),
    top AS (
      SELECT id, n.name, coalesce(c.matched, 0) AS matched, (b.id IS NOT NULL) AS by_name, coalesce(c.matches, '[]'::jsonb) AS matches
        FROM counted c FULL JOIN by_name b USING (id) JOIN named n USING (id)
       ORDER BY 3 DESC, 4 DESC, 1 LIMIT 10
    )
    SELECT jsonb_build_object('candidates', coalesce(jsonb_agg(jsonb_build_object(
             'id', t.id, 'name', t.name, 'matched', t.matched, 'byName', t.by_name, 'matches', t.matches)
           ORDER BY t.matched DESC, t.by_name DESC, t.id), '[]'::jsonb))
      FROM top t
  );
END
$$;
REVOKE ALL ON FUNCTION public.wavu_whoami(jsonb) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION public.wavu_whoami(jsonb) TO authenticated, service_role;
