-- The previous server's database: its retention in hours, its tasks (one
-- whose time cannot be read) and their results (one of a task that is not
-- there), and one task so old that the retention removes it again at the
-- next insert.
create table settings (setting text primary key, value text);
insert into settings values ('clear_interval', '24'), ('other', 'x');
create table json_tasks (uuid text, data text, is_ready bool, is_canceled bool, timestamp datetime);
insert into json_tasks values
    ('old-ancient', '[]', true, false, '2001-01-01 00:00:00'),
    ('old-1', '[{"type":"a"},{"type":"b"}]', false, false, '2030-02-01 09:00:00'),
    ('old-2', '[{"type":"c"}]', true, true, '2030-02-01 09:05:00'),
    ('old-bad-time', '[]', false, false, 'not a time');
create table json_results (uuid text, number integer, timestamp datetime, status integer, error_code integer,
                           error_description text, result_data text);
insert into json_results values
    ('old-1', 0, '2030-02-01 09:00:01', 2, 0, '', '{"n":1}'),
    ('old-1', 1, '2030-02-01 09:00:02', 1, 0, '', ''),
    ('old-2', 0, '2030-02-01 09:05:01', 3, 16, 'Нет бумаги', '{}'),
    ('nobody', 0, '2030-02-01 09:06:00', 2, 0, '', '');
