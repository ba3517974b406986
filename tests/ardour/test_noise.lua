ardour {
	["type"]    = "dsp",
	name        = "Vovuza Test Noise",
	category    = "Utility",
	license     = "MIT",
	description = [[Replaces every channel with its own reproducible white noise, peak 0.25]]
}

function dsp_ioconfig ()
	return { { audio_in = -1, audio_out = -1 } }
end

local seeds = {}

function dsp_run (ins, outs, n_samples)
	for c = 1, #outs do
		local x = seeds[c] or (c * 7919)
		local out = outs[c]:array ()
		for i = 1, n_samples do
			x = (x * 1103515245 + 12345) & 0x7fffffff
			out[i] = (x / 0x7fffffff - 0.5) * 0.5
		end
		seeds[c] = x
	end
end
