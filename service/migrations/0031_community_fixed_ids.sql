-- A shared item keeps its community id for life, and a withdrawal names the item itself.
--   * The pages never change an item's community id; a request that tries is refused (created_at
--     is kept by the service's time stamps already).
--   * A withdrawal records, besides the community id, the item's table, owner and the owner's own
--     key (note id, item id, ...). An item written again under that key, after its row was removed,
--     takes the withdrawn community id back, so it stays out of every feed.

ALTER TABLE public.community_blocked_notes
  ADD COLUMN IF NOT EXISTS item_table text,
  ADD COLUMN IF NOT EXISTS owner uuid,
  ADD COLUMN IF NOT EXISTS item_key text[];
CREATE INDEX IF NOT EXISTS community_blocked_notes_item ON public.community_blocked_notes (item_table, owner, item_key);

-- The tables of shared items with the owner's key columns of each.
CREATE OR REPLACE FUNCTION toravel_admin.item_tables() RETURNS TABLE (tbl text, key_cols text[])
LANGUAGE sql IMMUTABLE AS $$
  VALUES ('contrib_move_notes', ARRAY['note_id']), ('contrib_matchup_notes', ARRAY['note_id']),
         ('contrib_card_summaries', ARRAY['char_id', 'card_label']), ('contrib_card_summary_items', ARRAY['item_id']),
         ('contrib_practice_items', ARRAY['item_id']), ('contrib_combos', ARRAY['combo_id']),
         ('contrib_clips', ARRAY['clip_id']), ('contrib_focus', ARRAY['focus_id'])
$$;

-- The item a community id names: its table, owner and key (no row when there is none).
CREATE OR REPLACE FUNCTION toravel_admin.item_of(p_id text) RETURNS TABLE (item_table text, owner uuid, item_key text[])
LANGUAGE plpgsql STABLE AS $$
DECLARE
  t record;
BEGIN
  FOR t IN SELECT * FROM toravel_admin.item_tables() LOOP
    RETURN QUERY EXECUTE format('SELECT %L::text, x.user_id, ARRAY[%s]::text[] FROM public.%I x WHERE x.id::text = $1',
      t.tbl, (SELECT string_agg(format('x.%I::text', c), ', ') FROM unnest(t.key_cols) c), t.tbl) USING p_id;
  END LOOP;
END
$$;

CREATE OR REPLACE FUNCTION toravel_admin.name_withdrawn_item() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
  it record;
BEGIN
  IF NEW.item_table IS NULL THEN
    SELECT * INTO it FROM toravel_admin.item_of(NEW.note_id) LIMIT 1;
    IF FOUND THEN
      NEW.item_table := it.item_table;
      NEW.owner := it.owner;
      NEW.item_key := it.item_key;
    END IF;
  END IF;
  RETURN NEW;
END
$$;
DROP TRIGGER IF EXISTS name_item ON public.community_blocked_notes;
CREATE TRIGGER name_item BEFORE INSERT ON public.community_blocked_notes FOR EACH ROW EXECUTE FUNCTION toravel_admin.name_withdrawn_item();

UPDATE public.community_blocked_notes b SET item_table = it.item_table, owner = it.owner, item_key = it.item_key
  FROM public.community_blocked_notes b2 CROSS JOIN LATERAL toravel_admin.item_of(b2.note_id) it
 WHERE b.note_id = b2.note_id AND b.item_table IS NULL;

-- Item tables: the id stays; an item written under a withdrawn item's key takes its id.
CREATE OR REPLACE FUNCTION toravel_admin.keep_item_id() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
  k text[];
  withdrawn text;
BEGIN
  IF TG_OP = 'UPDATE' THEN
    -- The caller's role (this runs with the owner's rights, so not current_user).
    IF NEW.id IS DISTINCT FROM OLD.id AND coalesce(nullif(current_setting('role'), 'none'), session_user::text) IN ('anon', 'authenticated') THEN
      RAISE EXCEPTION 'the community id of an item cannot be changed' USING ERRCODE = '42501';
    END IF;
    RETURN NEW;
  END IF;
  SELECT array_agg(to_jsonb(NEW) ->> c ORDER BY o) INTO k FROM unnest(TG_ARGV) WITH ORDINALITY AS u(c, o);
  SELECT b.note_id INTO withdrawn FROM public.community_blocked_notes b
   WHERE b.item_table = TG_TABLE_NAME AND b.owner = NEW.user_id AND b.item_key = k LIMIT 1;
  IF withdrawn IS NOT NULL THEN
    NEW.id := withdrawn::uuid;
  END IF;
  RETURN NEW;
END
$$;

DO $do$
DECLARE
  t record;
BEGIN
  FOR t IN SELECT * FROM toravel_admin.item_tables() LOOP
    EXECUTE format('DROP TRIGGER IF EXISTS item_ids ON public.%I', t.tbl);
    EXECUTE format('CREATE TRIGGER item_ids BEFORE INSERT OR UPDATE ON public.%I FOR EACH ROW EXECUTE FUNCTION toravel_admin.keep_item_id(%s)',
      t.tbl, (SELECT string_agg(quote_literal(c), ', ') FROM unnest(t.key_cols) c));
  END LOOP;
END
$do$;

-- keep_item_id and name_withdrawn_item read community_blocked_notes, which the callers' roles
-- may not: they run with the owner's rights.
ALTER FUNCTION toravel_admin.keep_item_id() SECURITY DEFINER SET search_path = pg_catalog, public;
ALTER FUNCTION toravel_admin.name_withdrawn_item() SECURITY DEFINER SET search_path = pg_catalog, public;
REVOKE ALL ON FUNCTION toravel_admin.item_tables(), toravel_admin.item_of(text), toravel_admin.name_withdrawn_item(), toravel_admin.keep_item_id() FROM PUBLIC;
