ardour {
	["type"]    = "dsp",
	name        = "Vovuza Test Capture",
	category    = "Utility",
	license     = "MIT",
	description = [[Passes the audio on and, while the transport rolls, keeps the first channel of the first 10 s in shared memory at the transport's position]]
}

function dsp_ioconfig ()
	return { { audio_in = -1, audio_out = -1 } }
end

local capacity = 0

function dsp_init (rate)
	capacity = 10 * rate
	self:shmem ():allocate (capacity)
	self:shmem ():clear ()
end

function dsp_run (ins, outs, n_samples)
	for c = 1, #outs do
		if ins[c] ~= outs[c] then ARDOUR.DSP.copy_vector (outs[c], ins[c], n_samples) end
	end
	if not Session:transport_rolling () then return end
	local at = Session:transport_sample ()
	local n = math.min (n_samples, capacity - at)
	if at < 0 or n <= 0 then return end
	ARDOUR.DSP.copy_vector (self:shmem ():to_float (at), outs[1], n)
end
