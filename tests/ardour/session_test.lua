-- Vovuza in a headless Ardour session (Dummy backend): a mono and a stereo track with
-- strict I/O, the plug-in (VST3 or LV2) inserted on each with its output at +6 dB
-- (VST3) or -6 dB (LV2).
-- With the VST3, also a mono track whose compressor listens, through the plug-in's
-- key input, to another track (a send into the insert's sidechain), with both KEY
-- switches on.
--   create: builds the session, bounces both tracks through the plug-in, checks the
--           bounces, plays the keyed track and checks the ducking, and saves the
--           session; with the LV2, also bounces a track whose output is automated;
--   reopen: loads the saved session, checks the restored settings (Ardour's own
--           Output control reads the value saved), bounces and plays again.
-- Usage: ardour7-lua session_test.lua SESSION_FOLDER create|reopen vst3|lv2

local folder, phase, format = arg[1], arg[2], arg[3] or "vst3"
local NAME = "vovuza"
local RATE = 48000
local LENGTH = RATE                     -- one second
local LV2_URI = "urn:vezuzuzo:vovuza"
local GAIN_DB = format == "lv2" and -6 or 6
local GAIN = 10 ^ (GAIN_DB / 20)
local TRACKS = { { name = "Mono", channels = 1 }, { name = "Stereo", channels = 2 } }

-- The "Output" parameter (-24 ... +24 dB): a VST3 parameter, which Ardour sets
-- normalised, or an LV2 control port, which it sets in dB.
local OUTPUT_CONTROL = { vst3 = "Output", lv2 = "Output" }
local function output_value (db)
	return format == "lv2" and db or (db + 24) / 48
end

-- The keyed track: a steady 1 kHz sine at -20 dBFS under a compressor at -10 dB
-- (ratio 4:1, knee 20 dB), its key 300 Hz bursts at -6 dBFS, 400 ms every second.
local COMP_ON, COMP_THRESH, GATE_KEY, COMP_KEY = 36, 39, 51, 52   -- parameter indices
local THRESH_DB, RATIO, TONE_PEAK, KEY_PEAK = -10, 4, 0.1, 0.5
local WINDOW = RATE // 20                                      -- 50 ms
local KEYED_LENGTH = 141 * 1024                                -- 3 s, whole blocks of the Dummy backend

local function check (ok, message)
	if not ok then error (message, 2) end
end

local buffers = { ARDOUR.DSP.DspShm (LENGTH), ARDOUR.DSP.DspShm (LENGTH), ARDOUR.DSP.DspShm (KEYED_LENGTH),
                  ARDOUR.DSP.DspShm (KEYED_LENGTH) }

local function samples (region, channel, buffer, length)
	length = length or LENGTH
	local readable = region:to_audioregion ():to_readable ()
	check (readable:read (buffer:to_float (0), 0, length, channel) == length, "short read from " .. region:name ())
	return buffer:to_float (0):array ()
end


-- The bounce must be the source changed by exactly GAIN_DB: the plug-in's latency is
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
		print (string.format ("%s, channel %d: peak %.4f, largest deviation from the source at %+d dB %.2g",
			label, c + 1, peak, GAIN_DB, deviation))
		check (peak > 0.2 * GAIN, label .. ": the bounce is silent")
		check (deviation < 1e-6, label .. ": the bounce is not the source at " .. GAIN_DB .. " dB")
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

-- Ardour hands a change to the plug-in with its next process call.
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

-- The compressor's static curve (soft knee of 20 dB): the gain in dB at a level.
local function curve_db (level_db)
	local knee, u = 20, level_db - THRESH_DB
	if 2 * u <= -knee then return 0 end
	if 2 * u < knee then return (u + knee / 2) ^ 2 * (1 / RATIO - 1) / (2 * knee) end
	return u * (1 / RATIO - 1)
end

-- Rolls the transport from the start over the keyed stretch and returns what the
-- capture processor after the plug-in kept of it (its first channel, at the
-- transport's positions). Ardour 7's export crashes the interpreter at random
-- when its objects are freed, so the test listens in real time instead.
local function capture (route)
	local kept = route:nth_plugin (1):to_insert ():plugin (0):to_luaproc ():shmem ()
	local function wait_until (done, what)
		local start = ARDOUR.LuaAPI.monotonic_time ()
		while not done () do
			ARDOUR.LuaAPI.usleep (20000)
			check (ARDOUR.LuaAPI.monotonic_time () - start < 30e6, what)
		end
	end
	Session:request_locate (0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
	wait_until (function () return not Session:transport_rolling () and Session:transport_sample () == 0 end,
		"the transport does not return to the start")
	kept:clear ()
	Session:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
	wait_until (function () return Session:transport_sample () > KEYED_LENGTH + RATE // 10 end, "the transport does not roll")
	Session:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
	wait_until (function () return not Session:transport_rolling () end, "the transport does not stop")
	return kept:to_float (0):array ()
end

local function rms_db (x, from, to)
	local sum = 0
	for i = from, to - 1 do sum = sum + x[i] * x[i] end
	return 10 * math.log (sum / (to - from), 10)
end

-- The keyed track played with KEY on: its key's bursts duck it. The windows
-- that end a burst (the 85 ms attack has settled) lie curve_db(-6 dBFS) below the
-- tone's own level, those that end a gap (the 100 ms release has) at it. The
-- bursts are found in the key track's region.
local function check_ducking (label, route, key_region, tone_region)
	local key = samples (key_region, 0, buffers[3], KEYED_LENGTH)
	local function sounding (i) return i <= KEYED_LENGTH and math.abs (key[i]) > 0 end
	local tone = samples (tone_region, 0, buffers[4], KEYED_LENGTH)
	local tone_db = rms_db (tone, 1, 1 + KEYED_LENGTH)
	local ducked = capture (route)

	local expected = curve_db (20 * math.log (KEY_PEAK, 10))
	local ends = { burst = 0, gap = 0 }
	for w = 1, KEYED_LENGTH - WINDOW, WINDOW do
		-- A window in a steady stretch of the key: sounding through it and the
		-- 300 ms before it, or silent through it and the 500 ms before it.
		local function steady (settle, test)
			if w <= settle then return false end
			for i = w - settle, w + WINDOW - 1, 48 do
				if not test (i) then return false end
			end
			return true
		end
		local on = steady (RATE * 3 // 10, function (i) return sounding (i) or sounding (i + 1) or sounding (i + 2) end)
		local off = steady (RATE // 2, function (i) return not (sounding (i) or sounding (i + 1) or sounding (i + 2)) end)
		local level = rms_db (ducked, w, w + WINDOW) - tone_db
		if on then
			check (math.abs (level - expected) < 0.3, string.format ("%s: %.2f dB during a burst, %.2f dB expected", label, level, expected))
			ends.burst = ends.burst + 1
		elseif off then
			check (math.abs (level) < 0.1, string.format ("%s: %.2f dB between bursts", label, level))
			ends.gap = ends.gap + 1
		end
	end
	print (string.format ("%s: %d windows at the end of bursts within 0.3 dB of %.2f dB down, %d at the end of gaps within 0.1 dB of the tone",
		label, ends.burst, -expected, ends.gap))
	check (ends.burst >= 3 and ends.gap >= 3, label .. ": too few steady windows")
end

local function keyed_processor (route)
	local processor = route:nth_plugin (0)
	check (not processor:isnil () and processor:name () == "Vovuza", "Vovuza is not on the keyed track")
	local plugin = processor:to_insert ():plugin (0)
	check (plugin:parameter_label (GATE_KEY) == "Gate Key" and plugin:parameter_label (COMP_KEY) == "Comp Key",
		"the KEY switches are not where expected")
	return processor
end

local function only_region (route)
	local found = nil
	for region in route:to_track ():playlist ():region_list ():iter () do found = region end
	check (found, route:name () .. ": the region is missing")
	return found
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

	-- The key and the keyed track.
	local function keyed_track ()
		local function tone_region (name, params)
			local maker = Session:new_audio_track (1, 2, nil, 1, "Make " .. name, -1, ARDOUR.TrackMode.Normal, true):front ()
			local generator = ARDOUR.LuaAPI.new_luaproc (Session, "Vovuza Test Tone")
			check (not generator:isnil (), "the test tone generator script is not installed")
			maker:add_processor_by_index (generator, 0, nil, true)
			for i, value in ipairs (params) do ARDOUR.LuaAPI.set_processor_param (generator, i - 1, value) end
			local region = maker:to_track ():bounce_range (0, KEYED_LENGTH, ARDOUR.InterThreadInfo (), generator, true, name)
			region:to_audioregion ():set_fade_in_active (false)
			region:to_audioregion ():set_fade_out_active (false)
			return region
		end
		local tone = tone_region ("Tone", { 1000, TONE_PEAK, 0, 0 })
		local bursts = tone_region ("Bursts", { 300, KEY_PEAK, 400, 600 })

		local key = Session:new_audio_track (1, 2, nil, 1, "Key", -1, ARDOUR.TrackMode.Normal, true):front ()
		key:set_strict_io (true)
		key:to_track ():playlist ():add_region (bursts, Temporal.timepos_t (0), 1, false, 0, 0, false)

		local route = Session:new_audio_track (1, 2, nil, 1, "Keyed", -1, ARDOUR.TrackMode.Normal, true):front ()
		route:set_strict_io (true)
		route:to_track ():playlist ():add_region (tone, Temporal.timepos_t (0), 1, false, 0, 0, false)
		local plugin = ARDOUR.LuaAPI.new_plugin (Session, "Vovuza", ARDOUR.PluginType.VST3, "")
		route:add_processor_by_index (plugin, 0, nil, true)
		local listener = ARDOUR.LuaAPI.new_luaproc (Session, "Vovuza Test Capture")
		check (not listener:isnil (), "the test capture script is not installed")
		route:add_processor_by_index (listener, 1, nil, true)
		check (route:add_sidechain (plugin), "cannot add a sidechain to the plug-in")
		local send = ARDOUR.LuaAPI.new_send (Session, key, key:amp ())
		check (not send:isnil (), "cannot add a send to the key track")
		local sidechain = plugin:to_insert ():sidechain_input ()
		check (send:to_send ():output ():audio (0):connect (sidechain:audio (0):name ()) == 0, "cannot route the send to the sidechain")

		local processor = keyed_processor (route)
		ARDOUR.LuaAPI.set_processor_param (processor, COMP_ON, 1)
		ARDOUR.LuaAPI.set_processor_param (processor, COMP_THRESH, (THRESH_DB + 50) / 50)
		ARDOUR.LuaAPI.set_processor_param (processor, GATE_KEY, 1)   -- the gate is off: heard nowhere
		ARDOUR.LuaAPI.set_processor_param (processor, COMP_KEY, 1)
		check (ARDOUR.LuaAPI.wait_for_process_callback (4, 2000), "the engine is not running")
		check_ducking ("Keyed track", route, bursts, tone)
	end
	if format == "vst3" then keyed_track () end

	-- Nothing of the session may outlive it in the interpreter.
	collectgarbage ()
	collectgarbage ()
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
		check (math.abs (value - output_value (GAIN_DB)) < 1e-6, t.name .. ": Ardour's Output control was not restored")

		local source = nil
		for region in route:to_track ():playlist ():region_list ():iter () do source = region end
		check (source, t.name .. ": the source region is missing")
		compare (t.name .. " track after reopening", source, bounce (route:to_track (), "Reopened " .. t.name), t.channels)
	end
	local function keyed_track ()
		local route = Session:route_by_name ("Keyed")
		check (not route:isnil (), "the keyed track is missing")
		local processor = keyed_processor (route)
		for _, p in ipairs ({ { GATE_KEY, "Gate Key" }, { COMP_KEY, "Comp Key" } }) do
			local value = ARDOUR.LuaAPI.get_processor_param (processor, p[1], true)
			print (string.format ("Keyed track after reopening: %s at %.0f", p[2], value))
			check (value == 1, p[2] .. " was not restored")
		end
		check_ducking ("Keyed track after reopening", route, only_region (Session:route_by_name ("Key")), only_region (route))
	end
	if format == "vst3" then keyed_track () end

	collectgarbage ()
	collectgarbage ()
	close_session ()
end

print ("vovuza-ardour " .. format .. " " .. phase .. ": passed")
