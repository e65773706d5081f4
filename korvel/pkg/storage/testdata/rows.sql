-- Rows in every table, in the columns that every older version has.
insert into global_settings (id, scripts_path, invert_cd_status, header_lines, footer_lines, block_on_print_errors,
                             delete_requests_after)
    values (0, '/scripts', true, 'header', 'footer', true, 100000);
insert into devices (id, name, is_active, is_default, model, user_password, access_password, port, com, usb,
                     baud_rate, ip_addr, ip_port, mac, ofd_channel, use_global_sp, scripts_path, header_lines)
    values ('KKT', 'Касса 1', true, true, 57, '30', '0', 'tcp', '3', 'auto', 9600, '10.0.0.5', 5555,
            '00:11:22:33:44:55', 'auto', false, '/own', 'own header'),
           ('KKT2', 'Касса 2', false, false, 500, '', '', 'usb', '1', 'auto', 115200, '', 0, '', 'none', true, '', '');
insert into requests (id, uuid, device_id, created_time, finished_time, data, is_ready, is_canceled, in_progress)
    values (1, 'req-1', 'KKT', '2030-01-01 10:00:00', '2030-01-01 10:00:05', '[{"type":"a"}]', true, false, false),
           (2, 'req-2', 'KKT', '2030-01-01 10:01:00', null, '[{"type":"b"},{"type":"c"}]', false, false, true);
insert into results (request_id, number, created_time, updated_time, status, error_code, error_description,
                     result_data)
    values (1, 0, '2030-01-01 10:00:00', '2030-01-01 10:00:05', 2, 0, '', '{"n":1}'),
           (2, 0, '2030-01-01 10:01:00', null, 1, 0, '', ''),
           (2, 1, '2030-01-01 10:01:00', null, 0, 0, '', '');
insert into block_records (id, uuid, device_id, data, is_paper_error, created_time)
    values (1, 'req-2', 'KKT', 'paper', true, '2030-01-01 10:01:30');
update devices set block_id = 1 where id = 'KKT';
insert into users (name, pwd) values ('admin', 'hash-admin'), ('cashier', 'hash-cashier');
insert into meta (key, value) values ('mfj', '1');
