-- Vovuza in a headless Ardour session (Dummy backend): a mono and a stereo track with
-- strict I/O, the plug-in (VST3 or LV2) inserted on each with its output at +6 dB.
--   create: builds the session, bounces both tracks through the plug-in, checks the
--           bounces and saves the session; with the LV2, also bounces a third track
--           whose output is automated;
--   reopen: loads the saved session, checks the restored setting and bounces again.
-- Usage: ardour7-lua session_test.lua SESSION_FOLDER create|reopen vst3|lv2

local folder, phase, format = arg[1], arg[2], arg[3] or "vst3"
local NAME = "vovuza"
local RATE = 48000
local LENGTH = RATE                     -- one second
local LV2_URI = "urn:vezuzuzo:vovuza"
local GAIN_DB = 6
local GAIN = 10 ^ (GAIN_DB / 20)
local TRACKS = { { name = "Mono", channels = 1 }, { name = "Stereo", channels = 2 } }

-- The "Output" parameter (-24 ... +24 dB): a VST3 parameter, which Ardour sets
-- normalised, or an LV2 property, which it sets in dB.
local OUTPUT_CONTROL = { vst3 = "Output", lv2 = "property-" .. LV2_URI .. ":output" }
local function output_value (db)
	return format == "lv2" and db or (db + 24) / 48
end

local function check (ok, message)
	if not ok then error (message, 2) end
end

local buffers = { ARDOUR.DSP.DspShm (LENGTH), ARDOUR.DSP.DspShm (LENGTH) }

local function samples (region, channel, buffer)
	local readable = region:to_audioregion ():to_readable ()
	check (readable:read (buffer:to_float (0), 0, LENGTH, channel) == LENGTH, "short read from " .. region:name ())
	return buffer:to_float (0):array ()
end

-- The bounce must be the source raised by exactly +6 dB: the plug-in's latency is
-- compensated by Ardour and nothing else in the strip is engaged.
local function compare (label, source, bounced, channels)
	check (bounced:to_audioregion ():to_readable ():n_channels () == channels,
		label .. ": the bounce has the wrong number of channels")
	for c = 0, channels - 1 do
		local x = samples (source, c, buffers[1])
		local y = samples (bounced, c, buffers[2])
		local peak, deviation = 0, 0
		for i = 1, LENGTH do
			peak = math.max (peak, math.abs (y[i]))
			deviation = math.max (deviation, math.abs (y[i] - GAIN * x[i]))
		end
		print (string.format ("%s, channel %d: peak %.4f, largest deviation from the source at +%d dB %.2g",
			label, c + 1, peak, GAIN_DB, deviation))
		check (peak > 0.4, label .. ": the bounce is silent")
		check (deviation < 1e-6, label .. ": the bounce is not the source at +6 dB")
	end
end

local function bounce (track, name)
	return track:bounce_range (0, LENGTH, ARDOUR.InterThreadInfo (), track:main_outs (), false, name)
end

-- The plug-in on the route and its Output control.
local function vovuza_on (route, channels)
	check (route:strict_io (), route:name () .. ": strict I/O is off")
	local processor = route:nth_plugin (0)
	check (not processor:isnil () and processor:name () == "Vovuza", route:name () .. ": Vovuza is not inserted")
	local insert = processor:to_insert ()
	check (insert:input_streams ():n_audio () == channels and insert:output_streams ():n_audio () == channels,
		route:name () .. ": Ardour does not run Vovuza " .. channels .. " in / " .. channels .. " out")
	local automatable = processor:to_automatable ()
	for parameter in automatable:all_automatable_params ():iter () do
		local control = automatable:automation_control (parameter, false)
		if not control:isnil () and control:name () == OUTPUT_CONTROL[format] then return processor, control end
	end
	error (route:name () .. ": Ardour offers no control " .. OUTPUT_CONTROL[format])
end

-- Ardour hands a change to the plug-in with its next process call; with the transport
-- stopped, an LV2 property change waits for the transport to roll.
local function deliver_changes ()
	check (ARDOUR.LuaAPI.wait_for_process_callback (4, 2000), "the engine is not running")
	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	check (ARDOUR.LuaAPI.wait_for_process_callback (8, 2000), "the engine is not running")
	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	check (ARDOUR.LuaAPI.wait_for_process_callback (8, 2000), "the engine is not running")
end

local function new_vovuza ()
	if format == "lv2" then
		return ARDOUR.LuaAPI.new_plugin (Session, LV2_URI, ARDOUR.PluginType.LV2, "")
	end
	return ARDOUR.LuaAPI.new_plugin (Session, "Vovuza", ARDOUR.PluginType.VST3, "")
end

-- One second of noise rendered into a region by a generator track.
local function noise_region (name, channels)
	local noise = Session:new_audio_track (channels, 2, nil, 1, "Noise " .. name, -1, ARDOUR.TrackMode.Normal, true):front ()
	local generator = ARDOUR.LuaAPI.new_luaproc (Session, "Vovuza Test Noise")
	check (not generator:isnil (), "the test noise generator script is not installed")
	noise:add_processor_by_index (generator, 0, nil, true)
	local source = noise:to_track ():bounce_range (0, LENGTH, ARDOUR.InterThreadInfo (), generator, true, "Source " .. name)
	local audio = source:to_audioregion ()
	audio:set_fade_in_active (false)
	audio:set_fade_out_active (false)
	return source
end

-- The track under test, as Ardour's track dialog makes it (strict I/O, outputs to
-- the stereo master), playing the region through Vovuza.
local function vovuza_track (name, channels, source)
	local route = Session:new_audio_track (channels, 2, nil, 1, name, -1, ARDOUR.TrackMode.Normal, true):front ()
	route:set_strict_io (true)
	route:to_track ():playlist ():add_region (source, Temporal.timepos_t (0), 1, false, 0, 0, false)
	local plugin = new_vovuza ()
	check (not plugin:isnil (), "Vovuza is not among Ardour's " .. format .. " plug-ins")
	route:add_processor_by_index (plugin, 0, nil, true)
	return route, vovuza_on (route, channels)
end

-- Output automated in steps (0, +6, -6 dB, with short ramps between); the bounce
-- reaches each step's gain before the next ramp.
local function check_automation ()
	local source = noise_region ("Automated", 2)
	local route, _, output = vovuza_track ("Automated", 2, source)
	local list = output:alist ()
	list:clear_list ()
	for _, point in ipairs ({ { 0, 0 }, { 15000, 0 }, { 17000, 6 }, { 31000, 6 }, { 33000, -6 }, { LENGTH, -6 } }) do
		list:add (Temporal.timepos_t (point[1]), output_value (point[2]), false, false)
	end
	output:set_automation_state (ARDOUR.AutoState.Play)
	local bounced = bounce (route:to_track (), "Bounce Automated")
	for c = 0, 1 do
		local x = samples (source, c, buffers[1])
		local y = samples (bounced, c, buffers[2])
		-- The gain over the 1000 samples before each step's end.
		for _, probe in ipairs ({ { 14000, 0 }, { 30000, 6 }, { 47000, -6 } }) do
			local sum_x, sum_y = 0, 0
			for i = probe[1] - 999, probe[1] do
				sum_x = sum_x + math.abs (x[i])
				sum_y = sum_y + math.abs (y[i])
			end
			local db = 20 * math.log (sum_y / sum_x, 10)
			print (string.format ("Automated track, channel %d, up to sample %d: %+.3f dB (automation %+d dB)",
				c + 1, probe[1], db, probe[2]))
			check (math.abs (db - probe[2]) < 0.01, "the bounce does not follow the Output automation")
		end
	end
end

check (folder and (phase == "create" or phase == "reopen") and OUTPUT_CONTROL[format],
	"usage: session_test.lua SESSION_FOLDER create|reopen vst3|lv2")
check (not AudioEngine:set_backend ("None (Dummy)", "", ""):isnil (), "no Dummy backend")

if phase == "create" then
	check (create_session (folder, NAME, RATE), "cannot create the session")

	for _, t in ipairs (TRACKS) do
		local source = noise_region (t.name, t.channels)
		local route, _, output = vovuza_track (t.name, t.channels, source)
		output:set_value (output_value (GAIN_DB), PBD.GroupControlDisposition.NoGroup)
		deliver_changes ()
		compare (t.name .. " track", source, bounce (route:to_track (), "Bounce " .. t.name), t.channels)
	end
	if format == "lv2" then check_automation () end

	check (Session:save_state ("", false, false, false, false, false) == 0, "cannot save the session")
	close_session ()
else
	check (load_session (folder, NAME), "cannot reopen the session")

	for _, t in ipairs (TRACKS) do
		local route = Session:route_by_name (t.name)
		check (not route:isnil (), "the " .. t.name .. " track is missing")
		local _, output = vovuza_on (route, t.channels)
		local value = output:get_value ()
		print (string.format ("%s track after reopening: Ardour's Output control at %.6f (set to %.6f)",
			t.name, value, output_value (GAIN_DB)))
		-- Ardour keeps an LV2 plug-in's state, not its property controls' values: the
		-- plug-in restores the setting (the bounce below hears it), Ardour's control
		-- reads its default.
		if format == "vst3" then
			check (math.abs (value - output_value (GAIN_DB)) < 1e-6, t.name .. ": Output was not restored")
		end

		local source = nil
		for region in route:to_track ():playlist ():region_list ():iter () do source = region end
		check (source, t.name .. ": the source region is missing")
		compare (t.name .. " track after reopening", source, bounce (route:to_track (), "Reopened " .. t.name), t.channels)
	end
	close_session ()
end

print ("vovuza-ardour " .. format .. " " .. phase .. ": passed")
