-- Play sessions uploaded by the playtime sync: one row per session start, the end growing while
-- the session runs (the upsert replaces it in place). TEKKEN 8 keeps its own table; the other
-- builds share one keyed by game.

CREATE TABLE IF NOT EXISTS public.play_sessions (
  user_id uuid NOT NULL DEFAULT auth.uid() REFERENCES auth.users (id) ON DELETE CASCADE,
  started_at timestamptz NOT NULL,
  ended_at timestamptz NOT NULL,
  updated_at timestamptz NOT NULL DEFAULT now(),
  CONSTRAINT play_sessions_order CHECK (ended_at > started_at),
  PRIMARY KEY (user_id, started_at)
);
SELECT toravel_admin.apply_owner_rule('public.play_sessions');

CREATE TABLE IF NOT EXISTS public.game_play_sessions (
  user_id uuid NOT NULL DEFAULT auth.uid() REFERENCES auth.users (id) ON DELETE CASCADE,
  game_id text NOT NULL CHECK (game_id <> ''),
  started_at timestamptz NOT NULL,
  ended_at timestamptz NOT NULL,
  updated_at timestamptz NOT NULL DEFAULT now(),
  CONSTRAINT game_play_sessions_order CHECK (ended_at > started_at),
  PRIMARY KEY (user_id, game_id, started_at)
);
SELECT toravel_admin.apply_owner_rule('public.game_play_sessions');
