-- A session for the GUI test: one stereo track with the VST3 and one with the LV2,
-- saved on the Dummy backend the GUI will start with. Prints each plug-in's window name
-- (as Ardour's mixer strip names its editor window) so the caller can mark the
-- windows open. Usage: ardour7-lua gui_session.lua SESSION_FOLDER
local folder = arg[1]
local function check (ok, message) if not ok then error (message, 2) end end

check (not AudioEngine:set_backend ("None (Dummy)", "", ""):isnil (), "no Dummy backend")
check (create_session (folder, "vovuza", 48000), "cannot create the session")
local plugins = {
	VST3 = function () return ARDOUR.LuaAPI.new_plugin (Session, "Vovuza", ARDOUR.PluginType.VST3, "") end,
	LV2 = function () return ARDOUR.LuaAPI.new_plugin (Session, "urn:vezuzuzo:vovuza", ARDOUR.PluginType.LV2, "") end,
}
for _, format in ipairs ({ "VST3", "LV2" }) do
	local track = Session:new_audio_track (2, 2, nil, 1, format, -1, ARDOUR.TrackMode.Normal, true):front ()
	local plugin = plugins[format] ()
	check (not plugin:isnil (), "Vovuza " .. format .. " is not found")
	check (track:add_processor_by_index (plugin, 0, nil, true) == 0, "cannot insert the " .. format)
	print (string.format ("WINDOW %s P-%s-%s", format, track:to_stateful ():id ():to_s (), plugin:to_stateful ():id ():to_s ()))
end
check (Session:save_state ("", false, false, false, false, false) == 0, "cannot save the session")
close_session ()
