-- One backup row per user (TEKKEN 8 build) and one per user and game (other builds), and the
-- community profile row the settings page writes. Rows go with their user (ON DELETE CASCADE).

CREATE TABLE IF NOT EXISTS public.backups (
  user_id uuid PRIMARY KEY DEFAULT auth.uid() REFERENCES auth.users (id) ON DELETE CASCADE,
  data jsonb,
  updated_at timestamptz NOT NULL DEFAULT now(),
  device text
);
SELECT toravel_admin.apply_owner_rule('public.backups');

CREATE TABLE IF NOT EXISTS public.game_backups (
  user_id uuid NOT NULL DEFAULT auth.uid() REFERENCES auth.users (id) ON DELETE CASCADE,
  game_id text NOT NULL CHECK (game_id <> ''),
  data jsonb,
  updated_at timestamptz NOT NULL DEFAULT now(),
  device text,
  PRIMARY KEY (user_id, game_id)
);
SELECT toravel_admin.apply_owner_rule('public.game_backups');

CREATE TABLE IF NOT EXISTS public.community_prefs (
  user_id uuid PRIMARY KEY DEFAULT auth.uid() REFERENCES auth.users (id) ON DELETE CASCADE,
  display_name text CHECK (display_name IS NULL OR char_length(display_name) <= 24),
  updated_at timestamptz NOT NULL DEFAULT now()
);
SELECT toravel_admin.apply_owner_rule('public.community_prefs');
