/*
  The local tables of one unit. This script runs at every open of the database, so
  every statement must succeed on a file that already has the tables.

  The lines are joined with carriage returns before they run, so comments are written
  between slash-star and star-slash: a double-dash comment would run to the end of the
  whole statement.

  Rules for later changes:
  * The create table statements below stay as they are; never edit their columns.
  * A later version appends a section that starts with a line "-- version N" (N one
    greater than the last section; this line alone is a marker, not a comment). Its
    statements run once, on files whose PRAGMA user_version is below N, and then the
    file's user_version becomes N. Add columns there with alter table ... add column,
    and create indexes on such columns there too.
  * Every statement ends with a semicolon at the end of a line.

  Declared types give the kinds of the columns: varchar(N) text of at most N GBK bytes,
  text memo, integer, smallint, double, currency, datetime, blob.
*/

create table if not exists goodsinfo (
  id varchar(36) not null primary key,
  unitid varchar(36),
  changeflag smallint not null default 0,
  updatetime integer not null default 0,
  createdate datetime,
  goodsno varchar(20),
  goodsname varchar(50),
  goodsspeci varchar(50),
  goodsbarcode varchar(50),
  goodspy varchar(50),
  goodsunit varchar(50),
  goodscolor varchar(50),
  goodstype varchar(50),
  goodsmodal varchar(50),
  goodsplace varchar(50),
  goodsmaterial varchar(50),
  goodslevel varchar(50),
  goodsnote text,
  goodsnum double,
  goodspricein double,
  goodspriceout double,
  goodsnumtime integer default 0
);

/* downloads: newest stamp and the greatest id under it */
create index if not exists goodsinfo_updatetime on goodsinfo (updatetime, id);
create index if not exists goodsinfo_goodsnumtime on goodsinfo (goodsnumtime, id);
/* exact lookups (FindGoods, numbering) compare case-sensitively ... */
create index if not exists goodsinfo_goodsno on goodsinfo (goodsno);
/* the next code: the greatest code made only of digits, read as a number */
create index if not exists goodsinfo_goodsno_number on goodsinfo
  (length(ltrim(goodsno,'0')), ltrim(goodsno,'0')) where goodsno<>'' and goodsno not glob '*[^0-9]*';
create index if not exists goodsinfo_goodspy on goodsinfo (goodspy);
create index if not exists goodsinfo_goodsbarcode on goodsinfo (goodsbarcode);
/* ... the pick-list's prefix search (LIKE) ignores the case of Latin letters */
create index if not exists goodsinfo_goodsno_nocase on goodsinfo (goodsno collate nocase);
create index if not exists goodsinfo_goodsname_nocase on goodsinfo (goodsname collate nocase);
create index if not exists goodsinfo_goodspy_nocase on goodsinfo (goodspy collate nocase);

create table if not exists custinfo (
  id varchar(36) not null primary key,
  unitid varchar(36),
  changeflag smallint not null default 0,
  updatetime integer not null default 0,
  createdate datetime,
  custno varchar(20),
  custname varchar(100),
  custtel varchar(100),
  custaddr varchar(150),
  custpy varchar(50),
  custtype varchar(50),
  custemail varchar(50),
  custqq varchar(50),
  custlink varchar(50),
  custmobile varchar(50),
  custbal varchar(50),
  custnote text
);

create index if not exists custinfo_updatetime on custinfo (updatetime, id);
create index if not exists custinfo_custno on custinfo (custno);
create index if not exists custinfo_custno_number on custinfo
  (length(ltrim(custno,'0')), ltrim(custno,'0')) where custno<>'' and custno not glob '*[^0-9]*';
create index if not exists custinfo_custname_nocase on custinfo (custname collate nocase);
create index if not exists custinfo_custpy_nocase on custinfo (custpy collate nocase);

create table if not exists finainfo (
  id varchar(36) not null primary key,
  unitid varchar(36),
  changeflag smallint not null default 0,
  updatetime integer not null default 0,
  createdate datetime,
  finano varchar(20),
  finaname varchar(100),
  finapy varchar(50),
  finatype varchar(50),
  finabal varchar(50),
  finanote text
);

create index if not exists finainfo_updatetime on finainfo (updatetime, id);
create index if not exists finainfo_finano on finainfo (finano);
create index if not exists finainfo_finano_number on finainfo
  (length(ltrim(finano,'0')), ltrim(finano,'0')) where finano<>'' and finano not glob '*[^0-9]*';
create index if not exists finainfo_finaname on finainfo (finaname);

create table if not exists syscfg (
  id varchar(36) not null primary key,
  unitid varchar(36),
  changeflag smallint not null default 0,
  updatetime integer not null default 0,
  createdate datetime,
  cfgkey varchar(50),
  cfgcode varchar(50),
  cfgtext text
);

create index if not exists syscfg_updatetime on syscfg (updatetime, id);
create index if not exists syscfg_cfgkey on syscfg (cfgkey, cfgcode);

create table if not exists imageinfo (
  id varchar(36) not null primary key,
  unitid varchar(36),
  changeflag smallint not null default 0,
  updatetime integer not null default 0,
  createdate datetime,
  keyname varchar(50),
  imagename blob
);

create index if not exists imageinfo_updatetime on imageinfo (updatetime, id);
create index if not exists imageinfo_keyname on imageinfo (keyname);

create table if not exists goodsdetail (
  id varchar(36) not null primary key,
  unitid varchar(36),
  changeflag smallint not null default 0,
  updatetime integer not null default 0,
  createdate datetime,
  batchid varchar(36),
  goodsid varchar(36),
  goodsno varchar(20),
  goodsname varchar(50),
  goodsspeci varchar(50),
  goodsbarcode varchar(50),
  goodsunit varchar(50),
  goodscolor varchar(50),
  goodsmodal varchar(50),
  goodsplace varchar(50),
  goodsmaterial varchar(50),
  goodslevel varchar(50),
  goodsnote varchar(150),
  goodslen double,
  goodswidth double,
  goodsarea double,
  goodsheight double,
  goodsvolume double,
  goodsweight double,
  goodsdiscount double,
  goodsnumdir integer,
  goodsnum double,
  goodsprice double,
  goodsamt double,
  recno integer
);

create index if not exists goodsdetail_batchid on goodsdetail (batchid, recno);
create index if not exists goodsdetail_goodsid on goodsdetail (goodsid);

/* Where the next download of a table starts: the stamp and id of the newest row
   downloaded from the service (never a stamp given to rows this installation
   uploaded). One row per table name, and one for "goodsnum". */
create table if not exists synccursor (
  tablename varchar(36) not null primary key,
  updatetime integer not null default 0,
  maxid varchar(36) not null default ''
);

/* Returns: each line of a return names the line of the bill it takes back. */
-- version 1
alter table goodsdetail add column sourcelineid varchar(36);

/* Money owed: opening balances of partners and accounts, and the stamp of a row's last
   save by a client (its updatetime also moves when the service moves the balance). */
-- version 2
alter table custinfo add column openbal double;
alter table custinfo add column opendate datetime;
alter table custinfo add column savetime integer default 0;
alter table finainfo add column openbal double;
alter table finainfo add column opendate datetime;
alter table finainfo add column savetime integer default 0;

/* Cost: the service's moving-average cost of each goods and the unit cost stamped on each
   bill line when it posts; both come down with synchronisation. */
-- version 3
alter table goodsinfo add column goodscost double;
alter table goodsdetail add column goodscost double;
