-- Version 6: the time a device was locked.
alter table devices add column lock_datetime datetime;
update devices set lock_datetime = '2030-01-01 11:00:00' where id = 'KKT2';
