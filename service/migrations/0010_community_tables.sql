-- Community contribution tables: every signed-in user's shared study material, one table per kind,
-- each keyed by the upload's conflict key. A user reads and writes only their own rows here; other
-- users' rows are read through the community procedures. Rows that feeds show carry a community id
-- (`id`), kept across upserts, that adoptions, read states and withdrawals name.

ALTER TABLE public.community_prefs
  ADD COLUMN IF NOT EXISTS share_qc boolean NOT NULL DEFAULT false,
  ADD COLUMN IF NOT EXISTS share_cards boolean NOT NULL DEFAULT false,
  ADD COLUMN IF NOT EXISTS share_notes boolean NOT NULL DEFAULT false;

CREATE TABLE IF NOT EXISTS public.contrib_moves (
  user_id uuid NOT NULL DEFAULT auth.uid() REFERENCES auth.users (id) ON DELETE CASCADE,
  char_id text NOT NULL,
  card_label text NOT NULL,
  wavu_id text NOT NULL,
  pinned boolean NOT NULL DEFAULT false,
  focused boolean NOT NULL DEFAULT false,
  updated_at timestamptz NOT NULL DEFAULT now(),
  PRIMARY KEY (user_id, char_id, card_label, wavu_id)
);
SELECT toravel_admin.apply_owner_rule('public.contrib_moves');
CREATE INDEX IF NOT EXISTS contrib_moves_char ON public.contrib_moves (char_id, card_label);

CREATE TABLE IF NOT EXISTS public.contrib_move_notes (
  user_id uuid NOT NULL DEFAULT auth.uid() REFERENCES auth.users (id) ON DELETE CASCADE,
  note_id text NOT NULL,
  id uuid NOT NULL DEFAULT gen_random_uuid() UNIQUE,
  wavu_id text,
  char_id text,
  text text,
  refs jsonb CONSTRAINT contrib_move_notes_refs_check CHECK (refs IS NULL OR jsonb_typeof(refs) = 'array'),
  lang text,
  created_at timestamptz NOT NULL DEFAULT now(),
  updated_at timestamptz NOT NULL DEFAULT now(),
  PRIMARY KEY (user_id, note_id)
);
SELECT toravel_admin.apply_owner_rule('public.contrib_move_notes');
CREATE INDEX IF NOT EXISTS contrib_move_notes_move ON public.contrib_move_notes (wavu_id);
CREATE INDEX IF NOT EXISTS contrib_move_notes_new ON public.contrib_move_notes (created_at DESC);

CREATE TABLE IF NOT EXISTS public.contrib_matchup_notes (
  user_id uuid NOT NULL DEFAULT auth.uid() REFERENCES auth.users (id) ON DELETE CASCADE,
  note_id text NOT NULL,
  id uuid NOT NULL DEFAULT gen_random_uuid() UNIQUE,
  char_id text,
  text text,
  refs jsonb CONSTRAINT contrib_matchup_notes_refs_check CHECK (refs IS NULL OR jsonb_typeof(refs) = 'array'),
  lang text,
  created_at timestamptz NOT NULL DEFAULT now(),
  updated_at timestamptz NOT NULL DEFAULT now(),
  PRIMARY KEY (user_id, note_id)
);
SELECT toravel_admin.apply_owner_rule('public.contrib_matchup_notes');
CREATE INDEX IF NOT EXISTS contrib_matchup_notes_char ON public.contrib_matchup_notes (char_id);
CREATE INDEX IF NOT EXISTS contrib_matchup_notes_new ON public.contrib_matchup_notes (created_at DESC);

CREATE TABLE IF NOT EXISTS public.contrib_card_summaries (
  user_id uuid NOT NULL DEFAULT auth.uid() REFERENCES auth.users (id) ON DELETE CASCADE,
  char_id text NOT NULL,
  card_label text NOT NULL,
  id uuid NOT NULL DEFAULT gen_random_uuid() UNIQUE,
  text text,
  refs jsonb CONSTRAINT contrib_card_summaries_refs_check CHECK (refs IS NULL OR jsonb_typeof(refs) = 'array'),
  lang text,
  created_at timestamptz NOT NULL DEFAULT now(),
  updated_at timestamptz NOT NULL DEFAULT now(),
  PRIMARY KEY (user_id, char_id, card_label)
);
SELECT toravel_admin.apply_owner_rule('public.contrib_card_summaries');

CREATE TABLE IF NOT EXISTS public.contrib_card_summary_items (
  user_id uuid NOT NULL DEFAULT auth.uid() REFERENCES auth.users (id) ON DELETE CASCADE,
  item_id text NOT NULL,
  id uuid NOT NULL DEFAULT gen_random_uuid() UNIQUE,
  char_id text NOT NULL,
  card_label text NOT NULL,
  text text,
  refs jsonb CONSTRAINT contrib_card_summary_items_refs_check CHECK (refs IS NULL OR jsonb_typeof(refs) = 'array'),
  pinned boolean NOT NULL DEFAULT false,
  focused boolean NOT NULL DEFAULT false,
  lang text,
  created_at timestamptz NOT NULL DEFAULT now(),
  updated_at timestamptz NOT NULL DEFAULT now(),
  PRIMARY KEY (user_id, item_id)
);
SELECT toravel_admin.apply_owner_rule('public.contrib_card_summary_items');
CREATE INDEX IF NOT EXISTS contrib_card_summary_items_card ON public.contrib_card_summary_items (char_id, card_label);

CREATE TABLE IF NOT EXISTS public.contrib_move_steps (
  user_id uuid NOT NULL DEFAULT auth.uid() REFERENCES auth.users (id) ON DELETE CASCADE,
  wavu_id text NOT NULL,
  dir_l text CHECK (dir_l IS NULL OR dir_l IN ('easy', 'ok', 'hard')),
  dir_r text CHECK (dir_r IS NULL OR dir_r IN ('easy', 'ok', 'hard')),
  adopted_l boolean NOT NULL DEFAULT false,
  adopted_r boolean NOT NULL DEFAULT false,
  updated_at timestamptz NOT NULL DEFAULT now(),
  PRIMARY KEY (user_id, wavu_id)
);
SELECT toravel_admin.apply_owner_rule('public.contrib_move_steps');
CREATE INDEX IF NOT EXISTS contrib_move_steps_move ON public.contrib_move_steps (wavu_id);

CREATE TABLE IF NOT EXISTS public.contrib_practice_items (
  user_id uuid NOT NULL DEFAULT auth.uid() REFERENCES auth.users (id) ON DELETE CASCADE,
  item_id text NOT NULL,
  id uuid NOT NULL DEFAULT gen_random_uuid() UNIQUE,
  name text,
  memo text,
  char_id text,
  your_char_id text,
  label text,
  refs jsonb CHECK (refs IS NULL OR jsonb_typeof(refs) = 'array'),
  lang text,
  created_at timestamptz NOT NULL DEFAULT now(),
  updated_at timestamptz NOT NULL DEFAULT now(),
  PRIMARY KEY (user_id, item_id)
);
SELECT toravel_admin.apply_owner_rule('public.contrib_practice_items');

CREATE TABLE IF NOT EXISTS public.contrib_combos (
  user_id uuid NOT NULL DEFAULT auth.uid() REFERENCES auth.users (id) ON DELETE CASCADE,
  combo_id text NOT NULL,
  id uuid NOT NULL DEFAULT gen_random_uuid() UNIQUE,
  char_id text,
  name text,
  recipe text,
  note text,
  starters jsonb,
  refs jsonb CHECK (refs IS NULL OR jsonb_typeof(refs) = 'array'),
  forked boolean NOT NULL DEFAULT false,
  lang text,
  created_at timestamptz NOT NULL DEFAULT now(),
  updated_at timestamptz NOT NULL DEFAULT now(),
  PRIMARY KEY (user_id, combo_id)
);
SELECT toravel_admin.apply_owner_rule('public.contrib_combos');

CREATE TABLE IF NOT EXISTS public.contrib_clips (
  user_id uuid NOT NULL DEFAULT auth.uid() REFERENCES auth.users (id) ON DELETE CASCADE,
  clip_id text NOT NULL,
  id uuid NOT NULL DEFAULT gen_random_uuid() UNIQUE,
  game_id text NOT NULL DEFAULT 'tekken8',
  char_id text,
  platform text,
  source_key text,
  url text,
  note text,
  title text,
  src_author text,
  lang text,
  created_at timestamptz NOT NULL DEFAULT now(),
  updated_at timestamptz NOT NULL DEFAULT now(),
  PRIMARY KEY (user_id, clip_id)
);
SELECT toravel_admin.apply_owner_rule('public.contrib_clips');

CREATE TABLE IF NOT EXISTS public.contrib_focus (
  user_id uuid NOT NULL DEFAULT auth.uid() REFERENCES auth.users (id) ON DELETE CASCADE,
  focus_id text NOT NULL,
  id uuid NOT NULL DEFAULT gen_random_uuid() UNIQUE,
  game_id text NOT NULL DEFAULT 'tekken8',
  char_id text,
  text text,
  refs jsonb CHECK (refs IS NULL OR jsonb_typeof(refs) = 'array'),
  lang text,
  created_at timestamptz NOT NULL DEFAULT now(),
  updated_at timestamptz NOT NULL DEFAULT now(),
  PRIMARY KEY (user_id, focus_id)
);
SELECT toravel_admin.apply_owner_rule('public.contrib_focus');

-- Adoptions are owned by the adopter; the count of a note's rows is its adoption count.
CREATE TABLE IF NOT EXISTS public.contrib_note_adoptions (
  adopter_uid uuid NOT NULL DEFAULT auth.uid() REFERENCES auth.users (id) ON DELETE CASCADE,
  note_id text NOT NULL,
  note_kind text NOT NULL DEFAULT 'move' CHECK (note_kind IN ('move', 'matchup', 'practice', 'combo', 'clip', 'focus', 'cardsummary')),
  created_at timestamptz NOT NULL DEFAULT now(),
  PRIMARY KEY (adopter_uid, note_id)
);
CREATE INDEX IF NOT EXISTS contrib_note_adoptions_note ON public.contrib_note_adoptions (note_id);
ALTER TABLE public.contrib_note_adoptions ENABLE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS adopter_select ON public.contrib_note_adoptions;
DROP POLICY IF EXISTS adopter_insert ON public.contrib_note_adoptions;
DROP POLICY IF EXISTS adopter_update ON public.contrib_note_adoptions;
DROP POLICY IF EXISTS adopter_delete ON public.contrib_note_adoptions;
CREATE POLICY adopter_select ON public.contrib_note_adoptions FOR SELECT TO authenticated USING (adopter_uid = auth.uid());
CREATE POLICY adopter_insert ON public.contrib_note_adoptions FOR INSERT TO authenticated WITH CHECK (adopter_uid = auth.uid());
CREATE POLICY adopter_update ON public.contrib_note_adoptions FOR UPDATE TO authenticated USING (adopter_uid = auth.uid()) WITH CHECK (adopter_uid = auth.uid());
CREATE POLICY adopter_delete ON public.contrib_note_adoptions FOR DELETE TO authenticated USING (adopter_uid = auth.uid());
REVOKE ALL ON public.contrib_note_adoptions FROM anon;
GRANT SELECT, INSERT, UPDATE, DELETE ON public.contrib_note_adoptions TO authenticated;
GRANT ALL ON public.contrib_note_adoptions TO service_role;

CREATE TABLE IF NOT EXISTS public.note_user_state (
  user_id uuid NOT NULL DEFAULT auth.uid() REFERENCES auth.users (id) ON DELETE CASCADE,
  note_id text NOT NULL,
  seen_at timestamptz,
  later boolean NOT NULL DEFAULT false,
  updated_at timestamptz NOT NULL DEFAULT now(),
  PRIMARY KEY (user_id, note_id)
);
SELECT toravel_admin.apply_owner_rule('public.note_user_state');

-- Withdrawn shared items (moderation): written by the service only, read through
-- community_notes_blocked and left out of every feed.
CREATE TABLE IF NOT EXISTS public.community_blocked_notes (
  note_id text PRIMARY KEY,
  blocked_at timestamptz NOT NULL DEFAULT now()
);
ALTER TABLE public.community_blocked_notes ENABLE ROW LEVEL SECURITY;
REVOKE ALL ON public.community_blocked_notes FROM anon, authenticated;
GRANT ALL ON public.community_blocked_notes TO service_role;
