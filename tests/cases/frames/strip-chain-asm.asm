* SMSQ/E sprites made by sprite-converter @VERSION@
* from strip-chain-asm.png
* options --mode 32 --mask alpha --frames 2x2 --keep-empty --chain --format asm
sp_strip_chain_asm
sp_strip_chain_asm_0
	dc.w	$0220,$0020
	dc.w	2,2,0,0
	dc.l	s16p_strip_chain_asm_0-*
	dc.l	s16m_strip_chain_asm_0-*
	dc.l	sp_strip_chain_asm_1-*
s16p_strip_chain_asm_0
	dc.w	$00F8,$00F8
	dc.w	$00F8,$00F8

s16m_strip_chain_asm_0
	dc.b	$FF,$FF
	dc.b	$FF,$FF

sp_strip_chain_asm_1
	dc.w	$0220,$0020
	dc.w	2,2,0,0
	dc.l	s16p_strip_chain_asm_1-*
	dc.l	s16m_strip_chain_asm_0-*
	dc.l	sp_strip_chain_asm_2-*
s16p_strip_chain_asm_1
	dc.w	$E007,$E007
	dc.w	$E007,$E007

sp_strip_chain_asm_2
	dc.w	$0220,$0020
	dc.w	2,2,0,0
	dc.l	s16p_strip_chain_asm_2-*
	dc.l	s16m_strip_chain_asm_2-*
	dc.l	sp_strip_chain_asm_3-*
s16p_strip_chain_asm_2
	dc.w	$0000,$0000
	dc.w	$0000,$0000

s16m_strip_chain_asm_2
	dc.b	$00,$00
	dc.b	$00,$00

sp_strip_chain_asm_3
	dc.w	$0220,$0020
	dc.w	2,2,0,0
	dc.l	s16p_strip_chain_asm_3-*
	dc.l	s16m_strip_chain_asm_0-*
	dc.l	0
s16p_strip_chain_asm_3
	dc.w	$1F00,$1F00
	dc.w	$1F00,$1F00

