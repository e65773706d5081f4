-- Version 5: the device lock flag and its UUID, with a locked device.
alter table devices add column is_lock boolean not null default false;
alter table devices add column lock_id varchar(64) not null default '';
update devices set is_lock = true, lock_id = 'lock-1' where id = 'KKT2';
