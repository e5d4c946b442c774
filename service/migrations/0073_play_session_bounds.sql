-- Play sessions under a hostile writer: the service's updated_at, times from 2000 up to a day
-- ahead of the service's clock (a day of slack for a device's clock), only the builds' games, and
-- at most 50,000 sessions per user in each table (years of daily play; the sync sends 500 a request).

CREATE OR REPLACE FUNCTION toravel_admin.check_play_session() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
  IF NEW.started_at < timestamptz '2000-01-01 00:00:00+00' OR NEW.ended_at > now() + interval '1 day' THEN
    RAISE EXCEPTION USING ERRCODE = '23514', MESSAGE = format('%s: times from 2000 to a day ahead', TG_TABLE_NAME);
  END IF;
  NEW.updated_at := now();
  RETURN NEW;
END
$$;

CREATE OR REPLACE FUNCTION toravel_admin.limit_play_sessions() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  n bigint;
BEGIN
  IF auth.uid() IS NULL THEN
    RETURN NULL;
  END IF;
  EXECUTE format('SELECT count(*) FROM public.%I WHERE user_id = $1', TG_TABLE_NAME) INTO n USING auth.uid();
  IF n > 50000 THEN
    RAISE EXCEPTION USING ERRCODE = '23514', MESSAGE = format('%s: at most 50,000 sessions per user', TG_TABLE_NAME);
  END IF;
  RETURN NULL;
END
$$;
REVOKE ALL ON FUNCTION toravel_admin.check_play_session(), toravel_admin.limit_play_sessions() FROM PUBLIC;

DO $do$
DECLARE
  t text;
BEGIN
  FOREACH t IN ARRAY ARRAY['play_sessions', 'game_play_sessions'] LOOP
    EXECUTE format('DROP TRIGGER IF EXISTS session_check ON public.%I', t);
    EXECUTE format('CREATE TRIGGER session_check BEFORE INSERT OR UPDATE ON public.%I FOR EACH ROW EXECUTE FUNCTION toravel_admin.check_play_session()', t);
    EXECUTE format('DROP TRIGGER IF EXISTS session_limit ON public.%I', t);
    EXECUTE format('CREATE TRIGGER session_limit AFTER INSERT ON public.%I FOR EACH STATEMENT EXECUTE FUNCTION toravel_admin.limit_play_sessions()', t);
  END LOOP;
END
$do$;
SELECT toravel_admin.add_bound('game_play_sessions', 'game_play_sessions_game', 'game_id IN (''tekken8'', ''sf6'')');
