-- A TEKKEN id has one owner.
--   * One row per id, compared upper-cased (the copier joins on upper(tekken_id)); a second user
--     who registers an id someone already holds is refused with 23505 (constraint
--     wavu_players_one_owner), which the pages show as "registered to another account".
--   * No registering from an anonymous sign-in: results carry platform account numbers.
--   * updated_at is the service's clock and moves when the id changes, so the copier's catch-up
--     for new registrations sees an id change as a new registration.
--   * The service's operator moves an id to its rightful owner with toravel_admin.move_tekken_id.

-- Ids held by anonymous sign-ins are no registrations; of an id registered more than once, the
-- oldest account keeps it. The results copied to the dropped claims for that id go with them.
CREATE TEMP TABLE dropped_claims ON COMMIT DROP AS
  SELECT w.user_id, upper(w.tekken_id) AS id
    FROM (SELECT p.user_id, p.tekken_id,
                 row_number() OVER (PARTITION BY upper(p.tekken_id) ORDER BY u.is_anonymous, u.created_at, p.user_id) AS n,
                 u.is_anonymous
            FROM public.wavu_players p JOIN auth.users u ON u.id = p.user_id) w
   WHERE w.n > 1 OR w.is_anonymous;
DELETE FROM public.wavu_matches m USING dropped_claims d WHERE m.user_id = d.user_id AND upper(m.my_id) = d.id;
DELETE FROM public.wavu_players p USING dropped_claims d WHERE p.user_id = d.user_id;

DROP INDEX IF EXISTS public.wavu_players_tekken_id;
CREATE UNIQUE INDEX IF NOT EXISTS wavu_players_one_owner ON public.wavu_players (upper(tekken_id));

DROP POLICY IF EXISTS account_insert ON public.wavu_players;
DROP POLICY IF EXISTS account_update ON public.wavu_players;
CREATE POLICY account_insert ON public.wavu_players AS RESTRICTIVE FOR INSERT TO authenticated
  WITH CHECK (NOT coalesce((auth.jwt() ->> 'is_anonymous')::boolean, false));
CREATE POLICY account_update ON public.wavu_players AS RESTRICTIVE FOR UPDATE TO authenticated
  USING (true) WITH CHECK (NOT coalesce((auth.jwt() ->> 'is_anonymous')::boolean, false));

CREATE OR REPLACE FUNCTION toravel_admin.stamp_wavu_player() RETURNS trigger
LANGUAGE plpgsql AS $$
BEGIN
  IF TG_OP = 'INSERT' OR upper(NEW.tekken_id) IS DISTINCT FROM upper(OLD.tekken_id) THEN
    NEW.updated_at := now();
  ELSE
    NEW.updated_at := OLD.updated_at;
  END IF;
  RETURN NEW;
END
$$;
DROP TRIGGER IF EXISTS wavu_players_stamp ON public.wavu_players;
CREATE TRIGGER wavu_players_stamp BEFORE INSERT OR UPDATE ON public.wavu_players
  FOR EACH ROW EXECUTE FUNCTION toravel_admin.stamp_wavu_player();

-- The operator's move of an id to the account that shows it is theirs: the holder's claim and the
-- results copied to the holder for that id are removed, the new owner's registration replaces
-- whatever id it had, and the copier's next run copies the battles still kept to the new owner.
-- Answers the account that held the id (null when nobody did).
CREATE OR REPLACE FUNCTION toravel_admin.move_tekken_id(p_id text, p_to uuid) RETURNS uuid
LANGUAGE plpgsql AS $$
DECLARE
  holder uuid;
BEGIN
  IF p_id IS NULL OR p_id !~ '^[A-Za-z0-9]{12}$' THEN
    RAISE EXCEPTION 'a TEKKEN id is 12 letters or digits' USING ERRCODE = '22023';
  END IF;
  IF NOT EXISTS (SELECT 1 FROM auth.users WHERE id = p_to AND NOT is_anonymous) THEN
    RAISE EXCEPTION 'no such account (or an anonymous sign-in)' USING ERRCODE = '22023';
  END IF;
  SELECT user_id INTO holder FROM public.wavu_players WHERE upper(tekken_id) = upper(p_id) FOR UPDATE;
  IF holder IS NOT NULL AND holder <> p_to THEN
    DELETE FROM public.wavu_matches WHERE user_id = holder AND upper(my_id) = upper(p_id);
    DELETE FROM public.wavu_players WHERE user_id = holder;
  END IF;
  INSERT INTO public.wavu_players (user_id, tekken_id) VALUES (p_to, upper(p_id))
    ON CONFLICT (user_id) DO UPDATE SET tekken_id = EXCLUDED.tekken_id;
  RETURN holder;
END
$$;
REVOKE ALL ON FUNCTION toravel_admin.move_tekken_id(text, uuid), toravel_admin.stamp_wavu_player() FROM PUBLIC;
