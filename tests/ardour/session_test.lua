-- Vovuza in a headless Ardour session (Dummy backend): a mono and a stereo track with
-- strict I/O, the plug-in inserted on each with its output at +6 dB.
--   create: builds the session, bounces both tracks through the plug-in, checks the
--           bounces and saves the session;
--   reopen: loads the saved session, checks the restored setting and bounces again.
-- Usage: ardour7-lua session_test.lua SESSION_FOLDER create|reopen

local folder, phase = arg[1], arg[2]
local NAME = "vovuza"
local RATE = 48000
local LENGTH = RATE                     -- one second
local OUTPUT = 1                        -- index of the "Output" parameter, -24 ... +24 dB
local GAIN_DB = 6
local GAIN_VALUE = (GAIN_DB + 24) / 48  -- its normalised value
local GAIN = 10 ^ (GAIN_DB / 20)
local TRACKS = { { name = "Mono", channels = 1 }, { name = "Stereo", channels = 2 } }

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

local function vovuza_on (route, channels)
	check (route:strict_io (), route:name () .. ": strict I/O is off")
	local processor = route:nth_plugin (0)
	check (not processor:isnil () and processor:name () == "Vovuza", route:name () .. ": Vovuza is not inserted")
	local insert = processor:to_insert ()
	check (insert:input_streams ():n_audio () == channels and insert:output_streams ():n_audio () == channels,
		route:name () .. ": Ardour does not run Vovuza " .. channels .. " in / " .. channels .. " out")
	check (insert:plugin (0):parameter_label (OUTPUT) == "Output", "parameter " .. OUTPUT .. " is not Output")
	return processor
end

check (folder and (phase == "create" or phase == "reopen"), "usage: session_test.lua SESSION_FOLDER create|reopen")
check (not AudioEngine:set_backend ("None (Dummy)", "", ""):isnil (), "no Dummy backend")

if phase == "create" then
	check (create_session (folder, NAME, RATE), "cannot create the session")

	for _, t in ipairs (TRACKS) do
		-- One second of noise rendered into a region by a generator track.
		local noise = Session:new_audio_track (t.channels, 2, nil, 1, "Noise " .. t.name, -1, ARDOUR.TrackMode.Normal, true):front ()
		local generator = ARDOUR.LuaAPI.new_luaproc (Session, "Vovuza Test Noise")
		check (not generator:isnil (), "the test noise generator script is not installed")
		noise:add_processor_by_index (generator, 0, nil, true)
		local source = noise:to_track ():bounce_range (0, LENGTH, ARDOUR.InterThreadInfo (), generator, true, "Source " .. t.name)
		local audio = source:to_audioregion ()
		audio:set_fade_in_active (false)
		audio:set_fade_out_active (false)

		-- The track under test, as Ardour's track dialog makes it: strict I/O, outputs
		-- to the stereo master.
		local route = Session:new_audio_track (t.channels, 2, nil, 1, t.name, -1, ARDOUR.TrackMode.Normal, true):front ()
		route:set_strict_io (true)
		route:to_track ():playlist ():add_region (source, Temporal.timepos_t (0), 1, false, 0, 0, false)
		local plugin = ARDOUR.LuaAPI.new_plugin (Session, "Vovuza", ARDOUR.PluginType.VST3, "")
		check (not plugin:isnil (), "Vovuza is not among Ardour's VST3 plug-ins")
		route:add_processor_by_index (plugin, 0, nil, true)
		local processor = vovuza_on (route, t.channels)
		check (ARDOUR.LuaAPI.set_processor_param (processor, OUTPUT, GAIN_VALUE), "cannot set Output")
		-- Ardour hands the change to the plug-in with its next process call.
		check (ARDOUR.LuaAPI.wait_for_process_callback (4, 2000), "the engine is not running")

		compare (t.name .. " track", source, bounce (route:to_track (), "Bounce " .. t.name), t.channels)
	end

	check (Session:save_state ("", false, false, false, false, false) == 0, "cannot save the session")
	close_session ()
else
	check (load_session (folder, NAME), "cannot reopen the session")

	for _, t in ipairs (TRACKS) do
		local route = Session:route_by_name (t.name)
		check (not route:isnil (), "the " .. t.name .. " track is missing")
		local processor = vovuza_on (route, t.channels)
		local value = ARDOUR.LuaAPI.get_processor_param (processor, OUTPUT, true)
		print (string.format ("%s track after reopening: Output at %.6f (expected %.6f)", t.name, value, GAIN_VALUE))
		check (math.abs (value - GAIN_VALUE) < 1e-6, t.name .. ": Output was not restored")

		local source = nil
		for region in route:to_track ():playlist ():region_list ():iter () do source = region end
		check (source, t.name .. ": the source region is missing")
		compare (t.name .. " track after reopening", source, bounce (route:to_track (), "Reopened " .. t.name), t.channels)
	end
	close_session ()
end

print ("vovuza-ardour " .. phase .. ": passed")
