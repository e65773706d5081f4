-- A database of the versions 1 to 3: before the callback columns, the
-- check-on-add setting, the device locks and the user columns.
create table global_settings (
    id integer primary key default 0,
    scripts_path varchar(256) not null default '',
    invert_cd_status bool not null default false,
    header_lines text not null default '',
    footer_lines text not null default '',
    block_on_print_errors bool not null default false,
    delete_requests_after int not null default 43200
);
create table devices (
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
    block_id integer default null
);
create table requests (
    id integer primary key autoincrement,
    uuid varchar(36) unique,
    device_id varchar(16) not null,
    created_time datetime not null default (datetime('now', 'localtime')),
    finished_time datetime,
    data text not null default '',
    is_ready bool not null default false,
    is_canceled bool not null default false,
    in_progress bool not null default false
);
create table results (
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
create unique index idx_results on results (request_id, number);
create table block_records (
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
create table meta (
    key varchar(10) primary key not null,
    value text not null default ''
);
create table users (
    name varchar(128) primary key not null,
    pwd text not null
);
