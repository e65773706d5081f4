-- Version 4: the callback columns and the check-on-add setting, with values.
alter table requests add column callback_result_url text;
alter table requests add column callback_result_complete boolean not null default false;
alter table global_settings add column validate_requests_on_add boolean not null default false;
update requests set callback_result_url = 'http://client/cb', callback_result_complete = true where id = 1;
update global_settings set validate_requests_on_add = true;
