-- The central records table of quarn-gui (PostgreSQL). Every station's sender creates it
-- when it is absent and it may create it; IT may instead run this file with an owner
-- account and give the stations an account that may only insert and read:
--
--   CREATE ROLE quarn_station LOGIN PASSWORD '...';
--   GRANT SELECT, INSERT ON burn_records TO quarn_station;
--   GRANT USAGE ON SEQUENCE burn_records_id_seq TO quarn_station;
--
-- One row per board of every run (retries included). record_id is the record's UUID,
-- unique: a station that sends a record again (after a crash between the insert and its
-- own mark) leaves one row. Times are timestamptz (the stations send them with their
-- local offset). image_digest is the SHA-256 over the image folder's manifest (lines
-- "relative/path<TAB>size<TAB>sha256hex<LF>", sorted by path); tool_sha256 the SHA-256 of
-- the flashing tool's executable. flashed_before_*: an earlier successful record of the
-- same UID that the station knew of when it recorded this one. Texts are valid UTF-8 of at
-- most 65,536 bytes, a NUL shown as U+2400; a text the station had to change this way keeps
-- its bytes as given, in hex, at the end of last_error ("[station as given: 73 74 ff]").
-- The indexes hold the first 256 characters of a UID and a station: a btree entry takes at
-- most 2,704 bytes. A table made by an earlier version indexes the whole texts and refuses
-- a record with a longer UID (the station sets it aside and says so); replace its indexes:
--
--   DROP INDEX IF EXISTS burn_records_by_uid, burn_records_by_station_time;
--   (then the two CREATE INDEX statements below)
CREATE TABLE IF NOT EXISTS burn_records (
  id bigserial PRIMARY KEY,
  record_id text NOT NULL UNIQUE,
  run_id text NOT NULL,
  retry_of text,
  station text NOT NULL,
  board bigint NOT NULL,
  port text NOT NULL,
  board_ip text NOT NULL,
  uid text NOT NULL,
  storage text NOT NULL,
  product text NOT NULL,
  link_type text NOT NULL,
  download_mode text NOT NULL,
  storage_type text NOT NULL,
  firmware_type text NOT NULL,
  image_dir text NOT NULL,
  image_digest text,
  image_files bigint,
  image_bytes bigint,
  tool_sha256 text,
  tool_version text,
  app_version text NOT NULL,
  started_at timestamptz,
  finished_at timestamptz,
  result text NOT NULL,
  last_error text NOT NULL,
  exit_code bigint,
  flashed_before_station text,
  flashed_before_at timestamptz,
  recorded_at timestamptz NOT NULL
);
CREATE INDEX IF NOT EXISTS burn_records_by_uid_prefix ON burn_records (left(uid, 256));
CREATE INDEX IF NOT EXISTS burn_records_by_station_prefix_time ON burn_records (left(station, 256), started_at);
