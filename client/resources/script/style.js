// Styles of the group-message assistant: its dialogs, button group and
// drop-down menu, the task list, the recipient picker, the progress tips and
// the date picker.
'use strict';

var datePickerCss = require('flatpickr/dist/flatpickr.css');

var STYLE_ID = 'newstyle';

var CSS = [
  '.mass_mask { position: fixed; left: 0; top: 0; right: 0; bottom: 0; background: rgba(0, 0, 0, .4); z-index: 1000; }',
  '.mass_dialog { position: fixed; left: 50%; top: 50%; transform: translate(-50%, -50%); width: 480px; max-height: 90%;',
  '  display: flex; flex-direction: column; background: #fff; color: #333; border-radius: 4px; z-index: 1001;',
  '  box-shadow: 0 4px 16px rgba(0, 0, 0, .3); font-size: 14px; }',
  '.mass_dialog_hd { display: flex; justify-content: space-between; align-items: center; padding: 12px 16px;',
  '  border-bottom: 1px solid #e5e5e5; font-size: 16px; }',
  '.mass_close { cursor: pointer; color: #999; font-size: 20px; line-height: 1; }',
  '.mass_dialog_bd { padding: 12px 16px; overflow-y: auto; }',
  '.mass_dialog_ft { display: flex; justify-content: flex-end; gap: 8px; padding: 10px 16px; border-top: 1px solid #e5e5e5; }',
  '.mass_row { display: flex; align-items: center; gap: 8px; margin: 8px 0; }',
  '.mass_label { width: 72px; flex: none; color: #666; }',
  '.mass_input, .mass_textarea { flex: 1; padding: 6px 8px; border: 1px solid #d9d9d9; border-radius: 3px; font: inherit; }',
  '.mass_textarea { height: 96px; resize: vertical; }',
  '.mass_note { color: #f56c6c; font-size: 12px; }',
  '.mass_summary { color: #1aad19; }',
  '.mass_btn { display: inline-block; padding: 5px 14px; border: 1px solid #d9d9d9; border-radius: 3px; background: #fff;',
  '  cursor: pointer; white-space: nowrap; }',
  '.mass_btn_primary { background: #1aad19; border-color: #1aad19; color: #fff; }',
  '.mass_btn_danger { color: #f56c6c; }',
  '.mass_btn_group { position: relative; display: inline-flex; }',
  '.mass_btn_group .mass_btn_primary + .mass_dropdown_toggle { border-left-color: #fff; border-radius: 0 3px 3px 0; }',
  '.mass_dropdown_toggle { background: #1aad19; border-color: #1aad19; color: #fff; padding: 5px 8px; }',
  '.mass_dropdown_menu { position: absolute; right: 0; bottom: 100%; margin: 0 0 4px; padding: 4px 0; list-style: none;',
  '  background: #fff; border: 1px solid #e5e5e5; box-shadow: 0 2px 8px rgba(0, 0, 0, .15); }',
  '.mass_dropdown_menu li { padding: 6px 16px; cursor: pointer; white-space: nowrap; }',
  '.mass_dropdown_menu li:hover { background: #f5f5f5; }',
  '.mass_task_list { list-style: none; margin: 0; padding: 0; }',
  '.mass_task_row { display: flex; align-items: center; gap: 8px; padding: 8px 0; border-bottom: 1px solid #f0f0f0; }',
  '.mass_task_name { flex: 1; overflow: hidden; text-overflow: ellipsis; white-space: nowrap; }',
  '.mass_tabs { display: flex; border-bottom: 1px solid #e5e5e5; margin-bottom: 8px; }',
  '.mass_tab { padding: 6px 14px; cursor: pointer; }',
  '.mass_tab.active { color: #1aad19; border-bottom: 2px solid #1aad19; }',
  '.mass_picker_list { height: 260px; overflow-y: auto; border: 1px solid #f0f0f0; }',
  '.mass_picker_header { padding: 2px 10px; background: #f5f5f5; color: #999; font-size: 12px; }',
  '.mass_picker_item { padding: 6px 10px; cursor: pointer; }',
  '.mass_picker_item.selected { background: #e8f6e8; }',
  '.mass_picker_item.selected:after { content: "\\2713"; float: right; color: #1aad19; }',
  '.mass_weekdays label { margin-right: 6px; }',
  '.massTip { position: fixed; top: 10px; right: 10px; z-index: 1002; }',
  '.massTip_item { margin-bottom: 6px; padding: 6px 12px; background: rgba(0, 0, 0, .7); color: #fff; border-radius: 3px; }',
  '.mass .menuicon_chat { margin-right: 6px; }'
].join('\n');

function install() {
  if (document.getElementById(STYLE_ID)) return;
  var style = document.createElement('style');
  style.id = STYLE_ID;
  style.textContent = datePickerCss + '\n' + CSS;
  document.head.appendChild(style);
}

exports.install = install;
