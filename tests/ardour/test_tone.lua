ardour {
	["type"]    = "dsp",
	name        = "Vovuza Test Tone",
	category    = "Utility",
	license     = "MIT",
	description = [[Replaces every channel with a sine, steady (On or Off at 0) or in bursts of On ms every On + Off ms]]
}

function dsp_ioconfig ()
	return { { audio_in = -1, audio_out = -1 } }
end

function dsp_params ()
	return {
		{ ["type"] = "input", name = "Frequency", min = 20, max = 20000, default = 1000, unit = "Hz" },
		{ ["type"] = "input", name = "Peak", min = 0, max = 1, default = 0.1 },
		{ ["type"] = "input", name = "On", min = 0, max = 10000, default = 0, unit = "ms" },
		{ ["type"] = "input", name = "Off", min = 0, max = 10000, default = 0, unit = "ms" },
	}
end

local rate = 48000
local position = 0

function dsp_init (r) rate = r end

function dsp_run (ins, outs, n_samples)
	local ctrl = CtrlPorts:array ()
	local on = math.floor (ctrl[3] * rate / 1000 + 0.5)
	local off = math.floor (ctrl[4] * rate / 1000 + 0.5)
	local period = (on > 0 and off > 0) and on + off or 0
	for c = 1, #outs do
		local out = outs[c]:array ()
		for i = 1, n_samples do
			local t = position + i - 1
			if period > 0 then t = t % period end
			out[i] = (period == 0 or t < on) and ctrl[2] * math.sin (2 * math.pi * ctrl[1] * t / rate) or 0
		end
	end
	position = position + n_samples
end
