#pragma once

// Whether points make a polygon the solver accepts, checked before they reach it:
// Box2D asserts (and ends the process) on a polygon it cannot build.

struct b2Vec2;

// True when the points make a valid solver polygon; the points that stay after
// welding go to kept (room for 8), their number to keptCount.
bool ValidatePolygonShape(const b2Vec2* points, int count, b2Vec2* kept, int& keptCount);
