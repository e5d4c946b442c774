-- Public pages under a hostile writer, and served only for the id's owner.
--   * Bounds on what every visitor downloads: name 64 characters (a player name, as the copier
--     keeps them), stats 64 KiB of JSON text, a day note only {t, b}, and no day later than
--     tomorrow (a day of slack for the writer's time zone).
--   * published_at is the service's: the time the page first went public; a writer's value is
--     ignored.
--   * No publishing from an anonymous sign-in.
--   * The web API serves a page and the index through public_page / public_page_index: a page
--     for an id only from that id's owner (one owner per id, see 0070).

CREATE OR REPLACE FUNCTION toravel_admin.check_public_page() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
  k text;
  v jsonb;
  n int := 0;
BEGIN
  IF NEW.name IS NOT NULL AND char_length(NEW.name) > 64 THEN
    RAISE EXCEPTION USING ERRCODE = '23514', MESSAGE = 'name: at most 64 characters';
  END IF;
  IF NEW.bio IS NOT NULL AND char_length(NEW.bio) > 200 THEN
    RAISE EXCEPTION USING ERRCODE = '23514', MESSAGE = 'bio: at most 200 characters';
  END IF;
  IF NEW.x_handle IS NOT NULL AND NEW.x_handle !~ '^[A-Za-z0-9_]{0,15}$' THEN
    RAISE EXCEPTION USING ERRCODE = '23514', MESSAGE = 'x_handle: 0 to 15 of A-Z a-z 0-9 _';
  END IF;
  IF NEW.discord IS NOT NULL AND NEW.discord !~ '^[a-z0-9_.]{0,32}$' THEN
    RAISE EXCEPTION USING ERRCODE = '23514', MESSAGE = 'discord: 0 to 32 of a-z 0-9 _ .';
  END IF;
  IF NEW.stats IS NOT NULL AND jsonb_typeof(NEW.stats) <> 'object' THEN
    RAISE EXCEPTION USING ERRCODE = '23514', MESSAGE = 'stats: must be an object';
  END IF;
  IF NEW.stats IS NOT NULL AND octet_length(NEW.stats::text) > 65536 THEN
    RAISE EXCEPTION USING ERRCODE = '23514', MESSAGE = 'stats: at most 64 KiB';
  END IF;
  -- Day notes are checked when they are written, so a later stats-only update of an older row passes.
  IF NEW.day_notes IS NOT NULL AND (TG_OP = 'INSERT' OR NEW.day_notes IS DISTINCT FROM OLD.day_notes) THEN
    IF jsonb_typeof(NEW.day_notes) <> 'object' THEN
      RAISE EXCEPTION USING ERRCODE = '23514', MESSAGE = 'day_notes: must be an object';
    END IF;
    FOR k, v IN SELECT * FROM jsonb_each(NEW.day_notes) LOOP
      n := n + 1;
      IF k !~ '^\d{4}-\d{2}-\d{2}$' THEN
        RAISE EXCEPTION USING ERRCODE = '23514', MESSAGE = 'day_notes: keys are dates YYYY-MM-DD';
      END IF;
      -- Thirty days are kept; a day of slack either way for the writer's time zone.
      IF k::date < (now() AT TIME ZONE 'UTC')::date - 31 THEN
        RAISE EXCEPTION USING ERRCODE = '23514', MESSAGE = 'day_notes: only the last 30 days are kept';
      END IF;
      IF k::date > (now() AT TIME ZONE 'UTC')::date + 1 THEN
        RAISE EXCEPTION USING ERRCODE = '23514', MESSAGE = 'day_notes: no day after tomorrow';
      END IF;
      IF jsonb_typeof(v) = 'string' THEN
        IF char_length(v #>> '{}') > 60 THEN
          RAISE EXCEPTION USING ERRCODE = '23514', MESSAGE = 'day_notes: a title is at most 60 characters';
        END IF;
      ELSIF jsonb_typeof(v) = 'object' THEN
        IF EXISTS (SELECT 1 FROM jsonb_object_keys(v) x WHERE x NOT IN ('t', 'b')) THEN
          RAISE EXCEPTION USING ERRCODE = '23514', MESSAGE = 'day_notes: a note is {t, b}';
        END IF;
        IF (v ? 't' AND jsonb_typeof(v -> 't') <> 'string') OR (v ? 'b' AND jsonb_typeof(v -> 'b') <> 'string') THEN
          RAISE EXCEPTION USING ERRCODE = '23514', MESSAGE = 'day_notes: a title and a body are text';
        END IF;
        IF char_length(coalesce(v ->> 't', '')) > 60 THEN
          RAISE EXCEPTION USING ERRCODE = '23514', MESSAGE = 'day_notes: a title is at most 60 characters';
        END IF;
        IF char_length(coalesce(v ->> 'b', '')) > 500 THEN
          RAISE EXCEPTION USING ERRCODE = '23514', MESSAGE = 'day_notes: a diary body is at most 500 characters';
        END IF;
      ELSE
        RAISE EXCEPTION USING ERRCODE = '23514', MESSAGE = 'day_notes: a note is text or {t, b}';
      END IF;
    END LOOP;
    IF n > 32 THEN
      RAISE EXCEPTION USING ERRCODE = '23514', MESSAGE = 'day_notes: only the last 30 days are kept';
    END IF;
  END IF;
  NEW.updated_at := now();
  -- First published: kept from then on, whatever a writer sends.
  NEW.published_at := CASE WHEN TG_OP = 'UPDATE' AND OLD.published_at IS NOT NULL THEN OLD.published_at
                           WHEN NEW.is_public THEN now() END;
  RETURN NEW;
END
$$;

DROP POLICY IF EXISTS account_publish_insert ON public.public_pages;
DROP POLICY IF EXISTS account_publish_update ON public.public_pages;
CREATE POLICY account_publish_insert ON public.public_pages AS RESTRICTIVE FOR INSERT TO authenticated
  WITH CHECK (NOT is_public OR NOT coalesce((auth.jwt() ->> 'is_anonymous')::boolean, false));
CREATE POLICY account_publish_update ON public.public_pages AS RESTRICTIVE FOR UPDATE TO authenticated
  USING (true) WITH CHECK (NOT is_public OR NOT coalesce((auth.jwt() ->> 'is_anonymous')::boolean, false));

-- What the web API serves. A page is public, its owner holds the id and is no anonymous sign-in.
CREATE OR REPLACE VIEW toravel_admin.published_pages AS
  SELECT w.tekken_id AS id, p.*
    FROM public.public_pages p
    JOIN public.wavu_players w ON w.user_id = p.user_id
    JOIN auth.users u ON u.id = p.user_id
   WHERE p.is_public AND NOT u.is_anonymous;
REVOKE ALL ON toravel_admin.published_pages FROM PUBLIC, anon, authenticated;

-- The page of one id: {id, name, bio, x_handle, discord, day_notes, stats, published_at, updated_at}, or null.
CREATE OR REPLACE FUNCTION public.public_page(p_id text) RETURNS jsonb
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
  SELECT jsonb_build_object('id', g.id, 'name', g.name, 'bio', g.bio, 'x_handle', g.x_handle, 'discord', g.discord,
           'day_notes', CASE WHEN g.show_day_notes THEN g.day_notes END, 'stats', g.stats,
           'published_at', g.published_at, 'updated_at', g.updated_at)
    FROM toravel_admin.published_pages g
   WHERE p_id ~ '^[A-Za-z0-9]{12}$' AND upper(g.id) = upper(p_id)
$$;

-- Every public page as [{id, name}], first published first.
CREATE OR REPLACE FUNCTION public.public_page_index() RETURNS jsonb
LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, public AS $$
  SELECT coalesce(jsonb_agg(jsonb_build_object('id', g.id, 'name', coalesce(g.name, '')) ORDER BY g.published_at, g.id), '[]'::jsonb)
    FROM toravel_admin.published_pages g
$$;
REVOKE ALL ON FUNCTION public.public_page(text), public.public_page_index() FROM PUBLIC, anon, authenticated;
GRANT EXECUTE ON FUNCTION public.public_page(text), public.public_page_index() TO service_role;
