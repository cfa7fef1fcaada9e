* SMSQ/E sprites made by sprite-converter @VERSION@
* from tag-pingpong-asm.aseprite
* options --mode 32 --mask alpha --tag bounce --animate --format asm
sp_tag_pingpong_asm
sp_tag_pingpong_asm_0
	dc.w	$0220,$0520
	dc.w	2,2,0,0
	dc.l	s16p_tag_pingpong_asm_0-*
	dc.l	s16m_tag_pingpong_asm_0-*
	dc.l	sp_tag_pingpong_asm_1-*
s16p_tag_pingpong_asm_0
	dc.w	$00F8,$E007
	dc.w	$1F00,$FFFF

s16m_tag_pingpong_asm_0
	dc.b	$FF,$FF
	dc.b	$FF,$FF

sp_tag_pingpong_asm_1
	dc.w	$0220,$0820
	dc.w	2,2,0,0
	dc.l	s16p_tag_pingpong_asm_1-*
	dc.l	s16m_tag_pingpong_asm_1-*
	dc.l	sp_tag_pingpong_asm_2-*
s16p_tag_pingpong_asm_1
	dc.w	$E007,$0000
	dc.w	$0000,$E007

s16m_tag_pingpong_asm_1
	dc.b	$FF,$00
	dc.b	$00,$FF

sp_tag_pingpong_asm_2
	dc.w	$0220,$1520
	dc.w	2,2,0,0
	dc.l	s16p_tag_pingpong_asm_2-*
	dc.l	s16m_tag_pingpong_asm_2-*
	dc.l	sp_tag_pingpong_asm_3-*
s16p_tag_pingpong_asm_2
	dc.w	$0000,$0000
	dc.w	$1F00,$26CB

s16m_tag_pingpong_asm_2
	dc.b	$00,$00
	dc.b	$FF,$FF

sp_tag_pingpong_asm_3
	dc.w	$0220,$1820
	dc.w	2,2,0,0
	dc.l	s16p_tag_pingpong_asm_1-*
	dc.l	s16m_tag_pingpong_asm_1-*
	dc.l	0
