#include "korvel/pkg/storage/schema.h"

namespace Korvel::Storage {

// Columns that later versions added to older files stand here with the
// declarations their upgrade gives them, so that a new file and an
// upgraded one end alike. Date-times are the local wall-clock text.
const char* const schema = R"sql(
create table if not exists global_settings (
    id integer primary key default 0,
    scripts_path varchar(256) not null default '',
    invert_cd_status bool not null default false,
    header_lines text not null default '',
    footer_lines text not null default '',
    block_on_print_errors bool not null default false,
    delete_requests_after int not null default 43200,
    validate_requests_on_add bool not null default false
);
insert into global_settings (id, scripts_path, invert_cd_status, header_lines, footer_lines,
                             block_on_print_errors, delete_requests_after)
    select 0, '', false, '', '', false, 43200
    where not exists (select 1 from global_settings where id = 0);

create table if not exists devices (
    id varchar(16) primary key,
    name varchar(128) not null default '',
    is_active bool not null default false,
    is_default bool not null default false,
    model integer not null default 500,
    user_password varchar(16) not null default '',
    access_password varchar(16) not null default '',
    port varchar(10) not null default '',
    com varchar(32) not null default '',
    usb varchar(32) not null default '',
    baud_rate integer not null default 115200,
    ip_addr varchar(128) not null default '',
    ip_port integer not null default 0,
    mac varchar(17) not null default '',
    ofd_channel varchar(10) not null default 'none',
    use_global_sp bool not null default true,
    scripts_path varchar(256) not null default '',
    use_global_icds bool not null default true,
    invert_cd_status bool not null default false,
    use_global_hl bool not null default true,
    header_lines text not null default '',
    use_global_fl bool not null default true,
    footer_lines text not null default '',
    block_id integer default null,
    is_lock bool not null default false,
    lock_id varchar(64) not null default '',
    lock_datetime datetime,
    is_deleted bool DEFAULT false
);

create table if not exists requests (
    id integer primary key autoincrement,
    uuid varchar(36) unique,
    device_id varchar(16) not null,
    created_time datetime not null default (datetime('now', 'localtime')),
    finished_time datetime,
    data text not null default '',
    is_ready bool not null default false,
    is_canceled bool not null default false,
    in_progress bool not null default false,
    callback_result_url text,
    callback_result_complete boolean not null default false
);

create table if not exists results (
    id integer primary key autoincrement,
    request_id integer not null,
    number integer not null,
    created_time datetime not null default (datetime('now', 'localtime')),
    updated_time datetime,
    status integer not null default 0,
    error_code integer not null default 0,
    error_description text not null default '',
    result_data text not null default '',
    constraint fk_req_id foreign key (request_id) references requests (id) on delete cascade
);
create unique index if not exists idx_results on results (request_id, number);

create table if not exists block_records (
    id integer primary key autoincrement,
    uuid varchar(36) not null,
    device_id varchar(16) not null,
    data text not null default '',
    is_paper_error bool default false,
    is_fn_error bool default false,
    is_connection_error bool default false,
    created_time datetime default (datetime('now', 'localtime')),
    constraint fk_req_id foreign key (device_id) references devices (id) on delete cascade
);

create table if not exists meta (
    key varchar(10) primary key not null,
    value text not null default ''
);

create table if not exists users (
    name varchar(128) primary key not null,
    pwd text not null,
    added_at DATETIME,
    is_deleted bool DEFAULT false,
    connected_at DATETIME default '',
    active_IP string default ''
);

create trigger if not exists clear_requests before insert on requests
begin
    delete from requests
    where finished_time is not null
      and (julianday(datetime('now', 'localtime')) - julianday(finished_time)) * 24 * 60 >=
          (select delete_requests_after from global_settings where id = 0);
end;
)sql";

}  // namespace Korvel::Storage
