-- Upcoming events and live streams of each game, filled by the maker's collectors, read by the
-- pages when the maker's web API does not answer.
--
-- tekken_events / tekken_events_version: the TEKKEN 8 build's events and their list version
--   (one row, id 1).
-- game_events / game_events_version: the same for the other games, keyed by game_id.
-- game_live_streams: the live streams of the other games (the TEKKEN 8 build has no table
--   fallback for streams).
-- Anyone may read them (they are public listings); only the service role writes them: no page
-- role has a write right, and row-level security has no write policy for them.

CREATE TABLE IF NOT EXISTS public.tekken_events (
  id text PRIMARY KEY CONSTRAINT tekken_events_id_len CHECK (char_length(id) BETWEEN 1 AND 200),
  title text NOT NULL CONSTRAINT tekken_events_title_len CHECK (char_length(title) BETWEEN 1 AND 300),
  kind text NOT NULL DEFAULT 'meetup' CONSTRAINT tekken_events_kind_len CHECK (char_length(kind) <= 40),
  starts_at text NOT NULL CONSTRAINT tekken_events_starts_len CHECK (char_length(starts_at) BETWEEN 10 AND 40),
  ends_at text CONSTRAINT tekken_events_ends_len CHECK (char_length(ends_at) <= 40),
  online boolean NOT NULL DEFAULT false,
  region text CONSTRAINT tekken_events_region_len CHECK (char_length(region) <= 200),
  venue text CONSTRAINT tekken_events_venue_len CHECK (char_length(venue) <= 300),
  fee text CONSTRAINT tekken_events_fee_len CHECK (char_length(fee) <= 200),
  deadline text CONSTRAINT tekken_events_deadline_len CHECK (char_length(deadline) <= 200),
  beginner_ok boolean NOT NULL DEFAULT false,
  spectator_ok boolean NOT NULL DEFAULT false,
  url text NOT NULL CONSTRAINT tekken_events_url_len CHECK (char_length(url) BETWEEN 1 AND 2000),
  note text CONSTRAINT tekken_events_note_len CHECK (char_length(note) <= 2000),
  verified_on text NOT NULL DEFAULT '' CONSTRAINT tekken_events_verified_len CHECK (char_length(verified_on) <= 40),
  country text CONSTRAINT tekken_events_country_len CHECK (char_length(country) <= 8),
  tz text CONSTRAINT tekken_events_tz_len CHECK (char_length(tz) <= 64),
  source text CONSTRAINT tekken_events_source_len CHECK (char_length(source) <= 40),
  organizer_country text CONSTRAINT tekken_events_org_len CHECK (char_length(organizer_country) <= 80)
);

CREATE TABLE IF NOT EXISTS public.game_events (
  game_id text NOT NULL CONSTRAINT game_events_game_len CHECK (char_length(game_id) BETWEEN 1 AND 20),
  LIKE public.tekken_events INCLUDING DEFAULTS INCLUDING CONSTRAINTS,
  PRIMARY KEY (game_id, id)
);

-- The fallback reads take what has not ended yet, in start order: one index each.
CREATE INDEX IF NOT EXISTS tekken_events_starts ON public.tekken_events (starts_at);
CREATE INDEX IF NOT EXISTS game_events_starts ON public.game_events (game_id, starts_at);

CREATE TABLE IF NOT EXISTS public.tekken_events_version (
  id integer PRIMARY KEY CONSTRAINT tekken_events_version_one CHECK (id = 1),
  version bigint NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS public.game_events_version (
  game_id text PRIMARY KEY CONSTRAINT game_events_version_game_len CHECK (char_length(game_id) BETWEEN 1 AND 20),
  version bigint NOT NULL DEFAULT 0
);

CREATE TABLE IF NOT EXISTS public.game_live_streams (
  game_id text NOT NULL CONSTRAINT game_live_streams_game_len CHECK (char_length(game_id) BETWEEN 1 AND 20),
  platform text NOT NULL DEFAULT 'youtube' CONSTRAINT game_live_streams_platform_len CHECK (char_length(platform) <= 20),
  video_id text NOT NULL CONSTRAINT game_live_streams_video_len CHECK (char_length(video_id) BETWEEN 1 AND 200),
  channel_id text NOT NULL DEFAULT '' CONSTRAINT game_live_streams_channel_len CHECK (char_length(channel_id) <= 200),
  channel_title text NOT NULL DEFAULT '' CONSTRAINT game_live_streams_ctitle_len CHECK (char_length(channel_title) <= 300),
  channel_icon_url text CONSTRAINT game_live_streams_icon_len CHECK (char_length(channel_icon_url) <= 2000),
  title text NOT NULL DEFAULT '' CONSTRAINT game_live_streams_title_len CHECK (char_length(title) <= 500),
  thumbnail_url text CONSTRAINT game_live_streams_thumb_len CHECK (char_length(thumbnail_url) <= 2000),
  viewer_count integer CONSTRAINT game_live_streams_viewers CHECK (viewer_count >= 0),
  started_at text CONSTRAINT game_live_streams_started_len CHECK (char_length(started_at) <= 40),
  checked_at text NOT NULL CONSTRAINT game_live_streams_checked_len CHECK (char_length(checked_at) <= 40),
  lang text CONSTRAINT game_live_streams_lang_len CHECK (char_length(lang) <= 16),
  watch_url text CONSTRAINT game_live_streams_watch_len CHECK (char_length(watch_url) <= 2000),
  PRIMARY KEY (game_id, platform, video_id)
);
CREATE INDEX IF NOT EXISTS game_live_streams_viewers ON public.game_live_streams (game_id, viewer_count DESC NULLS LAST);

DO $$
DECLARE
  tbl text;
BEGIN
  FOREACH tbl IN ARRAY ARRAY['public.tekken_events', 'public.game_events', 'public.tekken_events_version',
                             'public.game_events_version', 'public.game_live_streams']
  LOOP
    EXECUTE format('ALTER TABLE %s ENABLE ROW LEVEL SECURITY', tbl);
    EXECUTE format('REVOKE ALL ON %s FROM PUBLIC, anon, authenticated', tbl);
    EXECUTE format('GRANT SELECT ON %s TO anon, authenticated', tbl);
    EXECUTE format('GRANT ALL ON %s TO service_role', tbl);
    EXECUTE format('CREATE POLICY read_all ON %s FOR SELECT TO anon, authenticated USING (true)', tbl);
  END LOOP;
END
$$;
