-- An account's deletion leaves nothing that names it or its items: a withdrawal of one of its
-- items keeps only the community id (so the id stays out of every feed) and loses the owner and
-- the owner's key, and other users' adoptions of its items go, as the items do. Done as the user
-- row goes, whichever way it is deleted (the pages' delete_own_account or the operator).

CREATE OR REPLACE FUNCTION toravel_admin.forget_deleted_user() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, public AS $$
DECLARE
  t record;
BEGIN
  FOR t IN SELECT * FROM toravel_admin.item_tables() LOOP
    EXECUTE format('DELETE FROM public.contrib_note_adoptions a USING public.%I x WHERE x.user_id = $1 AND a.note_id = x.id::text', t.tbl) USING OLD.id;
  END LOOP;
  DELETE FROM public.contrib_note_adoptions a USING public.community_blocked_notes b WHERE b.owner = OLD.id AND a.note_id = b.note_id;
  UPDATE public.community_blocked_notes SET owner = NULL, item_key = NULL, item_table = NULL WHERE owner = OLD.id;
  RETURN OLD;
END
$$;
REVOKE ALL ON FUNCTION toravel_admin.forget_deleted_user() FROM PUBLIC;
DROP TRIGGER IF EXISTS forget_deleted_user ON auth.users;
CREATE TRIGGER forget_deleted_user BEFORE DELETE ON auth.users FOR EACH ROW EXECUTE FUNCTION toravel_admin.forget_deleted_user();

-- Accounts deleted before this: their withdrawals named owners that are gone.
UPDATE public.community_blocked_notes b SET owner = NULL, item_key = NULL, item_table = NULL
 WHERE b.owner IS NOT NULL AND NOT EXISTS (SELECT 1 FROM auth.users u WHERE u.id = b.owner);
