-- TEKKEN 8 online results copied from the community replay-statistics service ("Wavu Wank").
--
-- wavu_players: the TEKKEN id a user registered (one row per user, the owner rule).
-- toravel_admin.wavu_replays: the battles the copier read from the service's public replay API,
--   both sides, kept for a few days; no page role can read it. The id guess reads it through
--   wavu_whoami, which answers only what the caller asked about.
-- wavu_matches: one row per registered user and battle, from that user's side; the pages read their
--   own rows (the owner rule) and never write them: the copier does, as the service role.
-- Platform account numbers exceed 2^53; they are kept as numeric(20,0) and travel as text.

-- The copier's rights, and nothing more: a deployment grants this role to the copier's login.
DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'wavu_copier') THEN
    CREATE ROLE wavu_copier NOLOGIN;
  END IF;
END
$$;
GRANT USAGE ON SCHEMA toravel_admin TO wavu_copier;

CREATE TABLE IF NOT EXISTS public.wavu_players (
  user_id uuid NOT NULL DEFAULT auth.uid() PRIMARY KEY REFERENCES auth.users (id) ON DELETE CASCADE,
  tekken_id text NOT NULL CONSTRAINT wavu_players_tekken_id_check CHECK (tekken_id ~ '^[A-Za-z0-9]{12}$'),
  updated_at timestamptz NOT NULL DEFAULT now()
);
SELECT toravel_admin.apply_owner_rule('public.wavu_players');
CREATE INDEX IF NOT EXISTS wavu_players_tekken_id ON public.wavu_players (upper(tekken_id));
GRANT SELECT ON public.wavu_players TO wavu_copier;
CREATE POLICY copier_select ON public.wavu_players FOR SELECT TO wavu_copier USING (true);

CREATE TABLE IF NOT EXISTS toravel_admin.wavu_replays (
  battle_id text PRIMARY KEY,
  battle_at timestamptz NOT NULL,
  battle_type integer NOT NULL,
  game_version integer,
  stage_id integer,
  winner integer NOT NULL,
  p1_polaris_id text NOT NULL,
  p1_name text NOT NULL,
  p1_chara_id integer NOT NULL,
  p1_power integer,
  p1_rank integer,
  p1_rounds integer NOT NULL,
  p1_user_id numeric(20, 0),
  p2_polaris_id text NOT NULL,
  p2_name text NOT NULL,
  p2_chara_id integer NOT NULL,
  p2_power integer,
  p2_rank integer,
  p2_rounds integer NOT NULL,
  p2_user_id numeric(20, 0),
  copied_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX IF NOT EXISTS wavu_replays_at ON toravel_admin.wavu_replays (battle_at);
REVOKE ALL ON toravel_admin.wavu_replays FROM PUBLIC, anon, authenticated;
GRANT SELECT, INSERT, DELETE ON toravel_admin.wavu_replays TO wavu_copier;

-- The copier's own cursor: the end of the last window it read completely.
CREATE TABLE IF NOT EXISTS toravel_admin.wavu_copier_state (
  id integer PRIMARY KEY CONSTRAINT wavu_copier_state_one CHECK (id = 1),
  covered_until bigint NOT NULL
);
REVOKE ALL ON toravel_admin.wavu_copier_state FROM PUBLIC, anon, authenticated;
GRANT SELECT, INSERT, UPDATE ON toravel_admin.wavu_copier_state TO wavu_copier;

CREATE TABLE IF NOT EXISTS public.wavu_matches (
  user_id uuid NOT NULL REFERENCES auth.users (id) ON DELETE CASCADE,
  battle_id text NOT NULL,
  battle_at timestamptz NOT NULL,
  my_id text NOT NULL,
  my_char integer NOT NULL,
  my_power integer,
  my_rank integer,
  my_rounds integer NOT NULL,
  my_user_id numeric(20, 0),
  opp_id text NOT NULL,
  opp_name text NOT NULL,
  opp_char integer NOT NULL,
  opp_power integer,
  opp_rank integer,
  opp_rounds integer NOT NULL,
  opp_user_id numeric(20, 0),
  result integer NOT NULL CONSTRAINT wavu_matches_result_check CHECK (result IN (-1, 0, 1)),
  -- The pages' import cursor: one distinct time per row, in the order the rows were stored.
  created_at timestamptz NOT NULL DEFAULT clock_timestamp(),
  PRIMARY KEY (user_id, battle_id)
);
SELECT toravel_admin.apply_owner_rule('public.wavu_matches');
REVOKE INSERT, UPDATE, DELETE ON public.wavu_matches FROM authenticated;
-- The copier adds rows; reading the key columns is what its ON CONFLICT needs, nothing more.
GRANT INSERT, SELECT (user_id, battle_id) ON public.wavu_matches TO wavu_copier;
CREATE POLICY copier_insert ON public.wavu_matches FOR INSERT TO wavu_copier WITH CHECK (true);
CREATE POLICY copier_select ON public.wavu_matches FOR SELECT TO wavu_copier USING (true);
CREATE INDEX IF NOT EXISTS wavu_matches_cursor ON public.wavu_matches (user_id, created_at);

-- Names compare after compatibility folding, lower-casing and dropping white space.
CREATE OR REPLACE FUNCTION toravel_admin.wavu_fold_name(t text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$ SELECT lower(regexp_replace(normalize(coalesce(t, ''), NFKC), '\s+', '', 'g')) $$;

-- The id guess. request = {logs: [{at (Unix s), my, opp (character numbers), res?, names?, oppNames?}]}
-- answers {candidates: [{id, name, matched, byName, matches: [{i, at, my, opp, oppName, result}]}]}.
-- A copied battle explains a log for a player when it was played within 600 s of the log's time with
-- the player on the log's character against the log's opponent character, and with the log's result
-- when the log has one; when some of a log's battles have an opponent named like one of its opponent
-- reads, only those explain it. A player whose name equals one of the user's own reads in a battle
-- near a log is a candidate found by name. Candidates: most logs explained first, found by name next.
CREATE OR REPLACE FUNCTION public.wavu_whoami(request jsonb) RETURNS jsonb
LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  logs jsonb := request -> 'logs';
  e jsonb;
  k text;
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

  RETURN (
    WITH l AS (
      SELECT (o.ord - 1)::int AS i, floor((o.v ->> 'at')::numeric)::bigint AS at, (o.v ->> 'my')::numeric AS lmy,
             (o.v ->> 'opp')::numeric AS lopp, (o.v ->> 'res')::int AS res,
             ARRAY(SELECT toravel_admin.wavu_fold_name(x) FROM jsonb_array_elements_text(coalesce(o.v -> 'names', '[]')) x) AS names,
             ARRAY(SELECT toravel_admin.wavu_fold_name(x) FROM jsonb_array_elements_text(coalesce(o.v -> 'oppNames', '[]')) x) AS opp_names
        FROM jsonb_array_elements(logs) WITH ORDINALITY o(v, ord)
    ),
    sides AS (
      SELECT r.battle_at, upper(r.p1_polaris_id) AS id, r.p1_name AS name, r.p1_chara_id AS my, r.p2_chara_id AS opp,
             r.p2_name AS opp_name, CASE r.winner WHEN 1 THEN 1 WHEN 2 THEN -1 ELSE 0 END AS result
        FROM toravel_admin.wavu_replays r
      UNION ALL
      SELECT r.battle_at, upper(r.p2_polaris_id), r.p2_name, r.p2_chara_id, r.p1_chara_id, r.p1_name,
             CASE r.winner WHEN 2 THEN 1 WHEN 1 THEN -1 ELSE 0 END
        FROM toravel_admin.wavu_replays r
    ),
    near AS (
      SELECT l.*, s.*, abs(extract(epoch FROM s.battle_at) - l.at) AS dist
        FROM l JOIN sides s ON s.battle_at BETWEEN to_timestamp(l.at - 600) AND to_timestamp(l.at + 600)
    ),
    fits AS (
      SELECT * FROM near WHERE my = lmy AND opp = lopp AND (res IS NULL OR result = res)
    ),
    narrowed AS (
      SELECT f.* FROM fits f
       WHERE toravel_admin.wavu_fold_name(f.opp_name) = ANY (f.opp_names)
          OR NOT EXISTS (SELECT 1 FROM fits g WHERE g.i = f.i AND toravel_admin.wavu_fold_name(g.opp_name) = ANY (g.opp_names))
    ),
    best AS (
      SELECT DISTINCT ON (id, i) id, i, battle_at, my, opp, opp_name, result FROM narrowed ORDER BY id, i, dist, battle_at
    ),
    by_name AS (
      SELECT DISTINCT id FROM near WHERE toravel_admin.wavu_fold_name(name) = ANY (names)
    ),
    cands AS (
      SELECT c.id,
             (SELECT count(*) FROM best b WHERE b.id = c.id)::int AS matched,
             EXISTS (SELECT 1 FROM by_name n WHERE n.id = c.id) AS by_name,
             (SELECT n.name FROM near n WHERE n.id = c.id ORDER BY n.battle_at DESC LIMIT 1) AS name
        FROM (SELECT id FROM best UNION SELECT id FROM by_name) c
    ),
    top AS (
      SELECT * FROM cands ORDER BY matched DESC, by_name DESC, id LIMIT 10
    )
    SELECT jsonb_build_object('candidates', coalesce(jsonb_agg(jsonb_build_object(
             'id', t.id, 'name', t.name, 'matched', t.matched, 'byName', t.by_name,
             'matches', (SELECT coalesce(jsonb_agg(jsonb_build_object('i', b.i, 'at', extract(epoch FROM b.battle_at)::bigint,
                           'my', b.my, 'opp', b.opp, 'oppName', b.opp_name, 'result', b.result) ORDER BY b.i), '[]'::jsonb)
                           FROM best b WHERE b.id = t.id))
           ORDER BY t.matched DESC, t.by_name DESC, t.id), '[]'::jsonb))
      FROM top t
  );
END
$$;
REVOKE ALL ON FUNCTION public.wavu_whoami(jsonb) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION public.wavu_whoami(jsonb) TO authenticated, service_role;
