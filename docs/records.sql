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
-- same UID that the station knew of when it recorded this one. state: running,
-- finished, unfinished or interrupted (a station that stopped during the run; null in
-- records made before the stations kept a run journal). started_by: operator or
-- hands-free. recipe_*: the locked recipe the run used (mode: engineer or operator).
-- work_order, board_serial: what the operator scanned; rework: 1 when a board that already
-- had a successful record was flashed again on purpose.
--
-- Schema version 2. How the table changes: a new version only appends nullable columns
-- and adds indexes, so a row of an older station (which names only the columns it knows)
-- is still valid and an older station keeps uploading into a migrated table. A station's
-- sender adds what is missing itself when its account may (ALTER TABLE ... ADD COLUMN IF
-- NOT EXISTS, below); with an account that may only insert and read, IT runs the
-- statements below once with an owner account before the stations are updated. Each is
-- idempotent: running this file again changes nothing.
--
-- Texts are valid UTF-8 of at most 65,536 bytes, a NUL written as U+2400; a text the
-- station had to change keeps its bytes as given, in hex, at the end of last_error
-- ("[station as given: 73 74 ff fe]"). The indexes on uid and station hold their first
-- 256 characters (a btree entry takes at most 2,704 bytes). A table made by version 1 also
-- has indexes on the whole texts, which refuse a longer UID (the station sets such a record
-- aside and says so); an owner account removes them with
--
--   DROP INDEX IF EXISTS burn_records_by_uid, burn_records_by_station_time;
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
  recorded_at timestamptz NOT NULL,
  state text,
  started_by text,
  recipe_name text,
  recipe_version bigint,
  recipe_digest text,
  mode text,
  work_order text,
  board_serial text,
  rework bigint
);
CREATE INDEX IF NOT EXISTS burn_records_by_uid_prefix ON burn_records (left(uid, 256));
CREATE INDEX IF NOT EXISTS burn_records_by_station_prefix_time ON burn_records (left(station, 256), started_at);
-- Version 2 (on a table made by version 1):
ALTER TABLE burn_records ADD COLUMN IF NOT EXISTS state text;
ALTER TABLE burn_records ADD COLUMN IF NOT EXISTS started_by text;
ALTER TABLE burn_records ADD COLUMN IF NOT EXISTS recipe_name text;
ALTER TABLE burn_records ADD COLUMN IF NOT EXISTS recipe_version bigint;
ALTER TABLE burn_records ADD COLUMN IF NOT EXISTS recipe_digest text;
ALTER TABLE burn_records ADD COLUMN IF NOT EXISTS mode text;
ALTER TABLE burn_records ADD COLUMN IF NOT EXISTS work_order text;
ALTER TABLE burn_records ADD COLUMN IF NOT EXISTS board_serial text;
ALTER TABLE burn_records ADD COLUMN IF NOT EXISTS rework bigint;
CREATE INDEX IF NOT EXISTS burn_records_by_work_order ON burn_records (work_order);
CREATE INDEX IF NOT EXISTS burn_records_by_board_serial ON burn_records (board_serial);
-- Recipes published to the line (created when a station first publishes or lists them):
-- one row per name and version, the document as the station exported it; a station checks
-- its digest (and, with the line's key, its signature) again whenever it reads one.
CREATE TABLE IF NOT EXISTS recipes (
  name text NOT NULL,
  version integer NOT NULL,
  digest text NOT NULL,
  document text NOT NULL,
  signed boolean NOT NULL,
  station text NOT NULL,
  published_at timestamptz NOT NULL DEFAULT now(),
  PRIMARY KEY (name, version)
);
-- The line's view (the Line page): one heartbeat row per station, written by its sender
-- every 30 s while it runs (a station silent for 2 minutes shows as offline), and the
-- index the Line page's queries range over (records by start time). Made by the sender
-- when absent; an account that may only insert needs them made by IT.
CREATE TABLE IF NOT EXISTS station_heartbeat (
  station text PRIMARY KEY,
  seen_at timestamptz NOT NULL,
  waiting bigint NOT NULL DEFAULT 0,
  app_version text
);
CREATE INDEX IF NOT EXISTS burn_records_by_started_at ON burn_records (started_at);
