"""Where the game looks for clicks: the painted buttons sit exactly on these
rectangles (left, top, right, bottom, all inclusive)."""

MENU = [(427, 220 + 48 * k, 587, 260 + 48 * k) for k in range(5)]
MENU_LABELS = ["START", "STORY", "RULES", "RANKING", "QUIT"]
MENU_LABELS_JA = ["スタート", "ストーリー", "ルール", "ランキング", "終了"]
BACK_ARROW = (92, 378, 146, 408)
FORWARD_ARROW = (492, 378, 546, 408)
CHARACTER = [(232 + 96 * k, 202, 312 + 96 * k, 226) for k in range(2)]
MODE = [(232 + 96 * k, 256, 312 + 96 * k, 280) for k in range(2)]
START_BUTTON = (280, 303, 360, 327)
# The daily deal's choice left of START, drawn by the game only when the
# server deals one: its picture covers DAILY_PAD and is drawn at its corner.
DAILY_BUTTON = (148, 303, 248, 327)
DAILY_PAD = (136, 296, 260, 334)
GAMEOVER_BUTTONS = [(396, 196, 612, 220), (396, 228, 612, 252)]
SCORE_AT = (420, 128)
RANK_LINES_AT = (92, 128)  # then 24 pixels per line, ten lines
RANK_LOCAL_LINES_AT = (64, 128)  # the top ten kept on this computer
