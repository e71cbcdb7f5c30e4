extends Node

# Counts 600 frames from its first one, reports them with the movers that got there and
# quits. The frame time is fixed by the command line (--fixed-fps 60), which also lifts the
# frame limiter: the frames run as fast as the engine makes them. A parent runs before its
# children, so the movers (its scripted children) have had 600 frames of 1/60 s.
const FRAMES = 600
const TRAVELLED = FRAMES / 60.0
var frames = 0
var start = 0

func _process(_delta):
	var now = OS.get_ticks_usec()
	if frames == 0:
		start = now
	frames += 1
	if frames == FRAMES + 1:
		var seconds = (now - start) / 1000000.0
		var moved = 0
		for mover in get_children():
			if mover.get_script() != null and abs(mover.translation.x - TRAVELLED) < 0.008:
				moved += 1
		print("HeadlineDirector: %d frames in %f s, %d movers moved" % [FRAMES, seconds, moved])
		get_tree().quit()
