// Touch and pointer gestures on the show's screen, as the page turns them into keys: a short
// tap is a tap at a point of the show's 320 x 200 pixels, a mostly vertical stroke a swipe.

export const swipeMinimumPx = 24;   // CSS pixels a finger moves before a tap counts as a swipe

// What a stroke from `start` to `end` (client coordinates) on the element's box `rect` was:
// {tap: {x, y}} in the show's pixels, {swipe: 'up' | 'down'}, or null (a sideways stroke, or a tap outside the box).
export function gesture(start, end, rect, screenWidth, screenHeight) {
  const dx = end.x - start.x;
  const dy = end.y - start.y;
  if (Math.hypot(dx, dy) >= swipeMinimumPx) {
    if (Math.abs(dy) <= Math.abs(dx)) return null;
    return { swipe: dy < 0 ? 'up' : 'down' };
  }
  const x = ((start.x - rect.left) / rect.width) * screenWidth;
  const y = ((start.y - rect.top) / rect.height) * screenHeight;
  if (x < 0 || y < 0 || x >= screenWidth || y >= screenHeight) return null;
  return { tap: { x, y } };
}
