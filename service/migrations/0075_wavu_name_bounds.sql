-- Player names in the copied battles and results: at most 64 characters, as the copier keeps them
-- (the whoami name reads have the same cap). Rows stored before are not re-checked.
DO $$
BEGIN
  IF NOT EXISTS (SELECT 1 FROM pg_constraint WHERE conname = 'wavu_replays_names') THEN
    ALTER TABLE toravel_admin.wavu_replays ADD CONSTRAINT wavu_replays_names CHECK (char_length(p1_name) <= 64 AND char_length(p2_name) <= 64) NOT VALID;
  END IF;
  IF NOT EXISTS (SELECT 1 FROM pg_constraint WHERE conname = 'wavu_matches_names') THEN
    ALTER TABLE public.wavu_matches ADD CONSTRAINT wavu_matches_names CHECK (char_length(opp_name) <= 64) NOT VALID;
  END IF;
END
$$;
