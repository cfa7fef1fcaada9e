* SMSQ/E sprites made by sprite-converter @VERSION@
* from named-asm.png
* options --mode 32 --mask alpha --frames-from named-asm.json --tag walk --animate --format asm
sp_named_asm
sp_walk_0
	dc.w	$0220,$0520
	dc.w	1,2,0,0
	dc.l	s16p_walk_0-*
	dc.l	s16m_walk_0-*
	dc.l	sp_walk_1-*
s16p_walk_0
	dc.w	$00F8,$0000
	dc.w	$00F8,$0000

s16m_walk_0
	dc.b	$FF
	dc.b	$FF

sp_walk_1
	dc.w	$0220,$0820
	dc.w	1,2,0,0
	dc.l	s16p_walk_1-*
	dc.l	s16m_walk_1-*
	dc.l	sp_walk_2-*
s16p_walk_1
	dc.w	$0000,$0000
	dc.w	$E007,$0000

s16m_walk_1
	dc.b	$00
	dc.b	$FF

sp_walk_2
	dc.w	$0220,$1220
	dc.w	2,2,0,0
	dc.l	s16p_walk_2-*
	dc.l	s16m_walk_2-*
	dc.l	sp_walk_1_3-*
s16p_walk_2
	dc.w	$1F00,$1F00
	dc.w	$FFFF,$0000

s16m_walk_2
	dc.b	$FF,$FF
	dc.b	$FF,$FF

sp_walk_1_3
	dc.w	$0220,$1520
	dc.w	1,2,0,0
	dc.l	s16p_walk_1-*
	dc.l	s16m_walk_1-*
	dc.l	0
