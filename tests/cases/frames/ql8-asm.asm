* SMSQ/E sprites made by sprite-converter @VERSION@
* from ql8-asm.png
* options --mode 16 --mask bitmask --ql 8 --format asm
sp_ql8_asm
	dc.w	$0210,$0080
	dc.w	18,2,0,0
	dc.l	s8p_ql8_asm-*
	dc.l	s8m_ql8_asm-*
	dc.l	sp_ql8_asm_ql8-*
s8p_ql8_asm
	dc.b	$00,$00,$25,$25,$49,$49,$6D,$6D,$92,$92,$B7,$B7,$DB,$DB,$FF,$FF
	dc.b	$00,$00,$00,$00
	dc.b	$49,$49,$00,$00,$B6,$B6,$FF,$FF,$03,$03,$6D,$6D,$92,$92,$25,$25
	dc.b	$49,$49,$00,$00

s8m_ql8_asm
	dc.b	'RLE1'
	dc.l	40
	dc.b	$F1,$FF,$FD,$00,$FF,$FF,$FF,$00,$F3,$FF,$FF,$00
sp_ql8_asm_ql8
	dc.w	$0101,$0000
	dc.w	18,2,0,0
	dc.l	q8p_ql8_asm_ql8-*
	dc.l	q8m_ql8_asm_ql8-*
	dc.l	0
q8p_ql8_asm_ql8
	dc.w	$001B,$AA1B,$0000,$0000
	dc.w	$0A87,$0831,$0080,$0000

q8m_ql8_asm_ql8
	dc.w	$FFFF,$FFFF,$0000,$0000
	dc.w	$CFCF,$FFFF,$C0C0,$0000

