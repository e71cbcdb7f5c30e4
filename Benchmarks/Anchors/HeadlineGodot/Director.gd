extends Node

# Counts 600 frames from its first one, reports them and quits. The frame time is fixed
# by the command line (--fixed-fps 60), which also lifts the frame limiter: the frames
# run as fast as the engine makes them.
const FRAMES = 600
var frames = 0
var start = 0

func _process(_delta):
	var now = OS.get_ticks_usec()
	if frames == 0:
		start = now
	frames += 1
	if frames == FRAMES + 1:
		var seconds = (now - start) / 1000000.0
		print("HeadlineDirector: %d frames in %f s" % [FRAMES, seconds])
		get_tree().quit()
