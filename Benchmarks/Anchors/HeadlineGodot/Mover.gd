extends Spatial

# Each frame adds the frame time to its x, as the engine's movers do.
func _process(delta):
	translation.x += delta
