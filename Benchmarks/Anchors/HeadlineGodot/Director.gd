extends Node

# Counts 600 frames from its first one, reports them and quits. The frame time is fixed
# by the command line (--fixed-fps 60), which also lifts the frame limiter: the player caps
# a game that sets no target at 1000 frames per second, so each frame here waits out the
# rest of its millisecond as the player's frame pacing does.
const FRAMES = 600
const FRAME_USEC = 900
var frames = 0
var start = 0
var last = 0

func _process(_delta):
	var now = OS.get_ticks_usec()
	if frames > 0 and now - last < FRAME_USEC:
		OS.delay_usec(FRAME_USEC - (now - last))
		now = OS.get_ticks_usec()
	last = now
	if frames == 0:
		start = now
	frames += 1
	if frames == FRAMES + 1:
		var seconds = (now - start) / 1000000.0
		print("HeadlineDirector: %d frames in %f s" % [FRAMES, seconds])
		get_tree().quit()
