-- The public player page: one row per user. The owner reads and writes it under the owner rule;
-- other players read published pages through the web API, which answers from the service side.
-- The limits the page's form keeps are kept here too, with messages that say which one was hit.

CREATE TABLE IF NOT EXISTS public.public_pages (
  user_id uuid PRIMARY KEY DEFAULT auth.uid() REFERENCES auth.users (id) ON DELETE CASCADE,
  is_public boolean NOT NULL DEFAULT false,
  show_day_notes boolean NOT NULL DEFAULT true,
  name text,
  bio text,
  x_handle text,
  discord text,
  day_notes jsonb,
  stats jsonb,
  published_at timestamptz,
  updated_at timestamptz NOT NULL DEFAULT now()
);
SELECT toravel_admin.apply_owner_rule('public.public_pages');

CREATE OR REPLACE FUNCTION toravel_admin.check_public_page() RETURNS trigger
LANGUAGE plpgsql AS $$
DECLARE
  k text;
  v jsonb;
  n int := 0;
BEGIN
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
      -- Thirty days are kept; a day of slack for the writer's time zone.
      IF k::date < (now() AT TIME ZONE 'UTC')::date - 31 THEN
        RAISE EXCEPTION USING ERRCODE = '23514', MESSAGE = 'day_notes: only the last 30 days are kept';
      END IF;
      IF jsonb_typeof(v) = 'string' THEN
        IF char_length(v #>> '{}') > 60 THEN
          RAISE EXCEPTION USING ERRCODE = '23514', MESSAGE = 'day_notes: a title is at most 60 characters';
        END IF;
      ELSIF jsonb_typeof(v) = 'object' THEN
        IF jsonb_typeof(v -> 't') IS DISTINCT FROM 'string' AND v ? 't' THEN
          RAISE EXCEPTION USING ERRCODE = '23514', MESSAGE = 'day_notes: a title is text';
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
  IF NEW.is_public AND (TG_OP = 'INSERT' OR NOT OLD.is_public OR OLD.published_at IS NULL) THEN
    NEW.published_at := coalesce(NEW.published_at, now());
  END IF;
  RETURN NEW;
END
$$;

DROP TRIGGER IF EXISTS public_pages_check ON public.public_pages;
CREATE TRIGGER public_pages_check BEFORE INSERT OR UPDATE ON public.public_pages
  FOR EACH ROW EXECUTE FUNCTION toravel_admin.check_public_page();
